/*
 * Keeps a growing list of reusable OpenAL sources and a list of buffer names waiting for deletion.
 * Play, pause, stop and rewind are only recorded on an entry; zoUpdateSources later turns them
 * into OpenAL calls and frees temporary entries that have finished. Gain, pitch, looping and
 * queueing reach OpenAL at once. Resetting an entry detaches its buffers, which is what lets
 * zoBuffersGC delete them afterwards.
 */
#include "audio/source_pool.h"

#include <algorithm>
#include <vector>

#include "audio/audio.h"
#include "base/util.h"

static std::vector<ZOAudioSource*> sources;
static std::vector<ALuint> buffers_to_delete;

// The two states start equal, so a new entry has nothing pending.
ZOAudioSource::ZOAudioSource()
    : source_id(0), is_free(true), temporary(false), applied_state(AL_STOPPED), requested_state(AL_STOPPED),
      stop_requested(false), rewind_requested(false), gain(1), pitch_(1), looping_(false), queued_(0) {
  if (!zoAudioAvailable()) return;
  alGenSources(1, &source_id);
  if (zoCheckALError()) source_id = 0;
}

bool ZOAudioSource::is_playing() {
  // A play not yet applied must count as playing, or zoUpdateSources would reclaim a one-shot
  // entry before it ever started.
  if (requested_state != applied_state) return requested_state == AL_PLAYING;
  if (!zoAudioAvailable()) return false;
  ALint state = AL_STOPPED;
  alGetSourcei(source_id, AL_SOURCE_STATE, &state);
  zoCheckALError();
  return state == AL_PLAYING;
}

void ZOAudioSource::update_state() {
  const bool live = zoAudioAvailable();
  // The rewind precedes the state change, so that a play requested along with it starts from the
  // first buffer.
  if ((stop_requested || rewind_requested) && live) {
    alSourceRewind(source_id);
    zoCheckALError();
  }
  // A source rewound while playing has equal states, yet alSourceRewind left it in AL_INITIAL, so
  // it has to be played again.
  if (requested_state != applied_state || (requested_state == AL_PLAYING && rewind_requested)) {
    if (live) {
      switch (requested_state) {
        case AL_PAUSED:
          alSourcePause(source_id);
          break;
        case AL_STOPPED:
          alSourceStop(source_id);
          break;
        case AL_PLAYING:
          alSourcePlay(source_id);
          break;
      }
      zoCheckALError();
    }
    // Recorded without a device too: the request is then no longer pending, is_playing turns false
    // and a one-shot entry is reclaimed on the next walk.
    applied_state = requested_state;
  }
  stop_requested = rewind_requested = false;
}

void ZOAudioSource::reset() {
  if (zoAudioAvailable()) {
    // The stop has to come first: OpenAL refuses to change AL_BUFFER on a playing or paused
    // source. Setting it to 0 then detaches the whole queue.
    alSourceStop(source_id);
    zoCheckALError();
    alSourcei(source_id, AL_BUFFER, 0);
    zoCheckALError();
  }
  applied_state = requested_state = AL_STOPPED;
  stop_requested = rewind_requested = false;
  is_free = true;
  temporary = false;
  queued_ = 0;
  // The next user gets this same entry, so no setting of the last one may remain.
  set_pitch(1);
  set_gain(1);
  set_looping(false);
}

void ZOAudioSource::set_gain(float g) {
  gain = g;
  if (!zoAudioAvailable()) return;
  alSourcef(source_id, AL_GAIN, g);
  zoCheckALError();
}

float ZOAudioSource::pitch() {
  if (!zoAudioAvailable()) return pitch_;
  // Starts from the recorded pitch, which is the answer if the query fails.
  ALfloat p = pitch_;
  alGetSourcef(source_id, AL_PITCH, &p);
  zoCheckALError();
  return p;
}

void ZOAudioSource::set_pitch(float p) {
  pitch_ = p;
  if (!zoAudioAvailable()) return;
  alSourcef(source_id, AL_PITCH, p);
  zoCheckALError();
}

bool ZOAudioSource::looping() {
  if (!zoAudioAvailable()) return looping_;
  ALint on = looping_;
  alGetSourcei(source_id, AL_LOOPING, &on);
  zoCheckALError();
  return on == 1;
}

void ZOAudioSource::set_looping(bool on) {
  looping_ = on;
  if (!zoAudioAvailable()) return;
  alSourcei(source_id, AL_LOOPING, on ? 1 : 0);
  zoCheckALError();
}

void ZOAudioSource::queue_buffer(ALuint buffer) {
  // This count is read only when there is no device; otherwise OpenAL's own count is used.
  ++queued_;
  if (!zoAudioAvailable()) return;
  alSourceQueueBuffers(source_id, 1, &buffer);
  zoCheckALError();
}

bool ZOAudioSource::unqueue_buffers(int n) {
  if (n < 1) return true;
  if (!zoAudioAvailable()) {
    queued_ = std::max(0, queued_ - n);
    return true;
  }
  // OpenAL writes the removed names here. They are discarded because the samples own the buffers.
  // If fewer than n buffers are processed, OpenAL refuses the call and removes none.
  std::vector<ALuint> names(n);
  alSourceUnqueueBuffers(source_id, n, names.data());
  return zoCheckALError() == AL_NO_ERROR;
}

// Without a device nothing is ever played, so every queued buffer is pending.
int ZOAudioSource::buffers_queued() {
  if (!zoAudioAvailable()) return queued_;
  ALint n = 0;
  alGetSourcei(source_id, AL_BUFFERS_QUEUED, &n);
  zoCheckALError();
  return n;
}

int ZOAudioSource::buffers_processed() {
  if (!zoAudioAvailable()) return 0;
  ALint n = 0;
  alGetSourcei(source_id, AL_BUFFERS_PROCESSED, &n);
  zoCheckALError();
  return n;
}

ZOAudioSource* zoAcquireSource(bool temporary) {
  ZOAudioSource* source = nullptr;
  for (ZOAudioSource* s : sources) {
    if (s->is_free) {
      source = s;
      break;
    }
  }
  if (!source) {
    source = new ZOAudioSource;
    sources.push_back(source);
  }
  // An entry taken with false is left alone by zoUpdateSources when its sound ends and stays in
  // use until it is released.
  source->temporary = temporary;
  source->is_free = false;
  return source;
}

void zoReleaseSource(ZOAudioSource* source) {
  // The pointer is looked up before is_free is read, so one that is not in the pool is never
  // dereferenced.
  if (std::find(sources.begin(), sources.end(), source) == sources.end() || source->is_free) {
    zoLog("Releasing an audio source that is not in use");
    zoAbort("zoaudio");
  }
  source->reset();
}

void zoUpdateSources() {
  for (ZOAudioSource* s : sources) {
    // Reclaiming comes before applying: a fresh one-shot passes on its pending play and is started
    // below, and a later walk that finds it stopped resets it.
    if (!s->is_free && s->temporary && !s->is_playing()) s->reset();
    if (!s->is_free) s->update_state();
  }
}

void zoDestroySources() {
  for (ZOAudioSource* s : sources) {
    // Entries are freed here, so a track destroyed afterwards would fail the lookup in
    // zoReleaseSource, which is fatal.
    s->reset();
    if (zoAudioAvailable() && s->source_id) {
      alDeleteSources(1, &s->source_id);
      zoCheckALError();
    }
    delete s;
  }
  sources.clear();
}

int zoNumSources() { return static_cast<int>(sources.size()); }
// The index must lie in 0 to zoNumSources() - 1.
ZOAudioSource* zoSourceAt(int index) { return sources[index]; }

void zoDeleteBufferLater(ALuint buffer) {
  // Name 0 means the sample never had a buffer.
  if (buffer) buffers_to_delete.push_back(buffer);
}

// A buffer still attached to a source cannot be deleted yet (OpenAL says
// AL_INVALID_OPERATION): it is tried again next time. Any other failure is
// logged and the name dropped.
void zoBuffersGC() {
  if (!zoAudioAvailable()) {
    buffers_to_delete.clear();
    return;
  }
  std::vector<ALuint> kept;
  for (ALuint buffer : buffers_to_delete) {
    alDeleteBuffers(1, &buffer);
    // alGetError also clears the error, so each buffer is judged by its own result.
    ALenum error = alGetError();
    if (error == AL_INVALID_OPERATION)
      kept.push_back(buffer);
    else if (error != AL_NO_ERROR)
      zoLog("%s:%d: OpenAL error: %s", "audio/source_pool.cpp", __LINE__, zoALErrorName(error));
  }
  buffers_to_delete.swap(kept);
}

int zoNumBuffersToDelete() { return static_cast<int>(buffers_to_delete.size()); }
