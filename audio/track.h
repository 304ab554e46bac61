// A scene node that plays a queue of samples on one pool entry of its own,
// only while the node is active: deactivation pauses it and remembers
// whether it was playing, reactivation resumes it.
#pragma once

#include <list>

#include "render/scene_node.h"

class ZOAudioSample;
struct ZOAudioSource;

ZO_DECLARE_TYPE(ZOTrack);

struct ZOQueuedSample {
  ZOAudioSample* sample;
  int ref;  // the reference the track's userdata holds on the sample's
};

class ZOTrack : public ZOSceneNode {
 public:
  ZOTrack();
  ~ZOTrack() override;

  void on_activate() override;
  void on_deactivate() override;

  void play();
  void pause();
  void stop();
  void rewind();
  void setLoop(bool on);
  bool getLoop();
  // Appends one copy of the sample; `ref` keeps it alive while queued.
  void queueSample(ZOAudioSample* sample, int ref);
  int numSamples();
  int numProcessedSamples();
  int numPendingSamples() { return numSamples() - numProcessedSamples(); }
  // Removes the `n` oldest entries, dropping their references from the
  // track's userdata at stack index `track`; nothing when n < 1.
  void dequeueSamples(lua_State* L, int track, int n);

  ZOAudioSource* source;  // owned by the pool, released by the destructor
  std::list<ZOQueuedSample> queued;  // oldest first
  bool play_on_activate;
};

int zo_PlayTrack(lua_State* L);
int zo_PauseTrack(lua_State* L);
int zo_StopTrack(lua_State* L);
int zo_RewindTrack(lua_State* L);
int zo_QueueSampleInTrack(lua_State* L);
int zo_SetTrackLoop(lua_State* L);
int zo_TrackQueueSize(lua_State* L);
int zo_TrackNumPlayed(lua_State* L);
int zo_TrackNumPending(lua_State* L);
int zo_TrackDequeuePlayed(lua_State* L);
