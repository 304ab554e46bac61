#pragma once

// Saves the current frame's back buffer (the whole window) as an RGB PNG.
// Returns false, having logged why, when the file cannot be written.
bool zoCaptureFrame(const char* path);
