// The pool of OpenAL sources shared by tracks and one-shot plays. Entries
// are owned by the pool and live until teardown; tracks and one-shot plays
// hold plain pointers to them. Requests only record the wanted state:
// update_state applies it, from zoAudioGC.
#pragma once

#include <AL/al.h>

struct ZOAudioSource {
  ZOAudioSource();

  // Requests; none of them calls OpenAL.
  void play() { requested_state = AL_PLAYING; }
  void pause() { requested_state = AL_PAUSED; }
  void stop() {
    requested_state = AL_STOPPED;
    stop_requested = true;
  }
  void rewind() { rewind_requested = true; }

  // A pending change counts as what it asks for; otherwise OpenAL is asked.
  bool is_playing();
  // Applies the pending requests to the OpenAL source.
  void update_state();
  // Stops the source, empties its queue and frees the entry.
  void reset();

  void set_gain(float g);
  float pitch();
  void set_pitch(float p);
  bool looping();
  void set_looping(bool on);
  void queue_buffer(ALuint buffer);
  // Removes the `n` oldest processed buffers; false when OpenAL refused.
  bool unqueue_buffers(int n);
  int buffers_queued();
  int buffers_processed();

  ALuint source_id;  // 0 when there is no device or OpenAL refused one
  bool is_free;
  bool temporary;  // serves a one-shot play, reclaimed when it stops
  ALint applied_state;
  ALint requested_state;
  bool stop_requested;
  bool rewind_requested;
  float gain;

 private:
  // What the source is set to, for answers without a device.
  float pitch_;
  bool looping_;
  int queued_;
};

// The lowest-indexed free entry, or a new one; never null.
ZOAudioSource* zoAcquireSource(bool temporary);
// Resets an entry of the pool that is in use; fatal for anything else.
void zoReleaseSource(ZOAudioSource* source);
// The per-step walk: reclaims finished one-shot entries, applies requests.
void zoUpdateSources();
// Resets and deletes every entry (teardown).
void zoDestroySources();
int zoNumSources();
ZOAudioSource* zoSourceAt(int index);

// Buffers of freed samples: deleted by zoBuffersGC once no source holds them.
void zoDeleteBufferLater(ALuint buffer);
void zoBuffersGC();
int zoNumBuffersToDelete();
