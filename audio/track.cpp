/*
 * Ties a scene node to one pool source, held from construction to destruction, and exposes it to
 * scripts as functions, methods and fields. Transport calls become requests on the source, while
 * play_on_activate remembers a play that has to wait until the node is active. Queued samples are
 * tracked twice: in the source's OpenAL queue, and in a list of references that keep them alive.
 * Both are shortened from the oldest end, the source first.
 */
#include "audio/track.h"

#include <algorithm>

#include "audio/sample.h"
#include "audio/source_pool.h"
#include "object/arguments.h"
#include "object/binding.h"

ZO_TYPE(ZOTrack, "zo.Track", "zo.SceneNode");

// Not temporary, so the per-step walk does not take the source away when the queue runs out.
ZOTrack::ZOTrack() : source(zoAcquireSource(false)), play_on_activate(false) {}

// The release resets the entry, which detaches any buffers still queued and lets another user have
// it.
ZOTrack::~ZOTrack() { zoReleaseSource(source); }

void ZOTrack::on_activate() {
  if (!play_on_activate) return;
  source->play();
  play_on_activate = false;
}

void ZOTrack::on_deactivate() {
  // Must be asked before the pause below: a pending pause would make is_playing answer false, and
  // the track would not resume. A queue that has already run out also answers false and stays
  // silent on reactivation.
  play_on_activate = source->is_playing();
  source->pause();
}

void ZOTrack::play() {
  if (active) {
    source->play();
    play_on_activate = false;
  } else {
    // No request goes to the source yet; on_activate makes it.
    play_on_activate = true;
  }
}

void ZOTrack::pause() {
  source->pause();
  // Cancels a remembered play too, so a track paused while inactive stays quiet when its node is
  // activated.
  play_on_activate = false;
}

void ZOTrack::stop() {
  source->stop();
  play_on_activate = false;
}

void ZOTrack::rewind() { source->rewind(); }
void ZOTrack::setLoop(bool on) { source->set_looping(on); }
bool ZOTrack::getLoop() { return source->looping(); }

// A sample whose format differs from those already queued is refused by
// OpenAL (logged); its entry is kept all the same, so the list can only be
// longer than the source's queue, never shorter, and dequeuing the oldest
// entries never drops a sample that is still queued.
void ZOTrack::queueSample(ZOAudioSample* sample, int ref) {
  source->queue_buffer(sample->buffer_id);
  queued.push_back({sample, ref});
}

int ZOTrack::numSamples() { return source->buffers_queued(); }
int ZOTrack::numProcessedSamples() { return source->buffers_processed(); }

void ZOTrack::dequeueSamples(lua_State* L, int track, int n) {
  // The source goes first: if OpenAL refuses, the list and its references stay untouched, and
  // samples that are still queued stay alive.
  if (n < 1 || !source->unqueue_buffers(n)) return;
  // With A, B, C queued and n = 2, the references to A and B are dropped and C becomes the front.
  for (int i = 0; i < n && !queued.empty(); ++i) {
    zoLuaDelRef(L, track, queued.front().ref);
    queued.pop_front();
  }
}

// Script fields, also the constructor's arguments in this order.
static float get_gain(ZOObject* o) { return static_cast<ZOTrack*>(o)->source->gain; }
static void set_gain(ZOObject* o, float v) { static_cast<ZOTrack*>(o)->source->set_gain(v); }
// Gain is answered from the entry's field, but pitch and loop are asked of OpenAL when there is a
// device.
static float get_pitch(ZOObject* o) { return static_cast<ZOTrack*>(o)->source->pitch(); }
static void set_pitch(ZOObject* o, float v) { static_cast<ZOTrack*>(o)->source->set_pitch(v); }
static bool get_loop(ZOObject* o) { return static_cast<ZOTrack*>(o)->getLoop(); }
static void set_loop(ZOObject* o, bool v) { static_cast<ZOTrack*>(o)->setLoop(v); }
ZO_ACCESSOR_FIELD(ZOTrack, gain, float, get_gain, set_gain);
ZO_ACCESSOR_FIELD(ZOTrack, pitch, float, get_pitch, set_pitch);
ZO_ACCESSOR_FIELD(ZOTrack, loop, bool, get_loop, set_loop);

// Shared by the functions whose one required argument is the track; an optional second one is left
// to the caller.
static ZOTrack* track_arg(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  return zo_expect_ZOTrack(L, 1);
}

int zo_PlayTrack(lua_State* L) {
  track_arg(L)->play();
  return 0;
}

int zo_PauseTrack(lua_State* L) {
  track_arg(L)->pause();
  return 0;
}

int zo_StopTrack(lua_State* L) {
  track_arg(L)->stop();
  return 0;
}

int zo_RewindTrack(lua_State* L) {
  track_arg(L)->rewind();
  return 0;
}

int zo_QueueSampleInTrack(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  ZOTrack* track = zo_expect_ZOTrack(L, 1);
  ZOAudioSample* sample = zo_expect_ZOAudioSample(L, 2);
  const lua_Integer count = zoArgOptInteger(L, 3, 1);
  // Each copy takes its own reference, so dequeuing one does not release the others: a count of 3
  // makes three entries and three references. A count of 0 or less queues nothing.
  for (lua_Integer i = 0; i < count; ++i) track->queueSample(sample, zoLuaAddRef(L, 1, 2));
  return 0;
}

int zo_SetTrackLoop(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  // By Lua's rules only nil and false turn looping off; the number 0 turns it on.
  zo_expect_ZOTrack(L, 1)->setLoop(lua_toboolean(L, 2));
  return 0;
}

int zo_TrackQueueSize(lua_State* L) {
  lua_pushinteger(L, track_arg(L)->numSamples());
  return 1;
}

int zo_TrackNumPlayed(lua_State* L) {
  lua_pushinteger(L, track_arg(L)->numProcessedSamples());
  return 1;
}

int zo_TrackNumPending(lua_State* L) {
  lua_pushinteger(L, track_arg(L)->numPendingSamples());
  return 1;
}

int zo_TrackDequeuePlayed(lua_State* L) {
  ZOTrack* track = track_arg(L);
  int n = track->numProcessedSamples();
  // The request is capped at the processed count, as OpenAL would refuse more: with 3 processed, 5
  // becomes 3 and 2 stays 2. Comparing as lua_Integer cuts a value too large for int before the
  // cast. Without the argument all processed samples go.
  if (!lua_isnoneornil(L, 2)) n = static_cast<int>(std::min<lua_Integer>(zoArgInteger(L, 2), n));
  track->dequeueSamples(L, 1, n);
  return 0;
}

ZO_FUNCTION_METHOD(ZOTrack, Play, PlayTrack);
ZO_FUNCTION_METHOD(ZOTrack, Pause, PauseTrack);
ZO_FUNCTION_METHOD(ZOTrack, Stop, StopTrack);
ZO_FUNCTION_METHOD(ZOTrack, Rewind, RewindTrack);
ZO_FUNCTION_METHOD(ZOTrack, Queue, QueueSampleInTrack);
ZO_FUNCTION_METHOD(ZOTrack, SetLoop, SetTrackLoop);
ZO_FUNCTION_METHOD(ZOTrack, NumQueued, TrackQueueSize);
ZO_FUNCTION_METHOD(ZOTrack, NumPending, TrackNumPending);
ZO_FUNCTION_METHOD(ZOTrack, NumPlayed, TrackNumPlayed);
ZO_FUNCTION_METHOD(ZOTrack, Dequeue, TrackDequeuePlayed);

ZO_FUNCTION(PlayTrack, zo_PlayTrack);
ZO_FUNCTION(PauseTrack, zo_PauseTrack);
ZO_FUNCTION(StopTrack, zo_StopTrack);
ZO_FUNCTION(RewindTrack, zo_RewindTrack);
ZO_FUNCTION(QueueSampleInTrack, zo_QueueSampleInTrack);
ZO_FUNCTION(SetTrackLoop, zo_SetTrackLoop);
ZO_FUNCTION(TrackQueueSize, zo_TrackQueueSize);
ZO_FUNCTION(TrackNumPlayed, zo_TrackNumPlayed);
ZO_FUNCTION(TrackNumPending, zo_TrackNumPending);
ZO_FUNCTION(TrackDequeuePlayed, zo_TrackDequeuePlayed);
