// Pickles stored under a key, as files in the application data directory.
#pragma once

#include <memory>
#include <string>

#include "object/pickle.h"

// "<application data directory>/<key>"; fatal for an empty key. Empty while
// there is no application data directory, with `why`, when given, set to
// the reason.
std::string pickle_file_name(const char* key, std::string* why = nullptr);

// The file holds the pickle's length (4 bytes, little-endian) and its bytes.
// It is replaced whole or not at all (zoWriteFileWhole), with the mode of a
// new file. A failed write, and a save with no home directory to go to, is
// logged and leaves the old file as it was.
void zoStorePickledDataFile(const char* key, const ZOPickler* pickler);
// Null when the key's file does not exist or there is no application data
// directory. A file shorter than its header says, or whose header cannot be
// a length, is logged, set aside as "<file>.damaged" and reads as absent.
std::unique_ptr<ZOUnpickler> zoRetrievePickledDataFile(const char* key);

void zoStorePickledData(const char* key, const ZOPickler* pickler);
std::unique_ptr<ZOUnpickler> zoRetrievePickledData(const char* key);
