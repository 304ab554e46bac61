// Contact events: which fixtures began or stopped touching during a world's
// step. What a game writes:
//
//   world:Step(dt)
//   for _, c in ipairs(world:Contacts()) do
//     if c.began and c.impulse > 2 then zo.PlaySampleOnce(thud, c.impulse / 10) end
//   end
//
// Box2D reports contacts from inside its step, where no script code may run
// (a script could destroy the bodies Box2D is iterating). The listener here
// only copies what Box2D says into plain records; the world's Step turns
// them into script tables after Box2D has returned.
#pragma once

#include <box2d/box2d.h>
#include <lua.hpp>

#include <unordered_map>
#include <vector>

class ZOFixture;
class ZOWorld;

// One begin or end as Box2D reported it, in Box2D units.
struct ZOContactRecord {
  // Identifies the contact only: once the record is taken, the contact may
  // have been freed (and its memory reused by a later one).
  b2Contact* contact;
  bool began;
  // Begin records only: the two fixtures, which are live until the records
  // are turned into tables (no fixture can be destroyed during a step);
  // null for a Box2D fixture without a script object.
  ZOFixture* a;
  ZOFixture* b;
  int point_count;  // 0 for sensors, else 1 or 2
  b2Vec2 points[2];
  b2Vec2 normal;  // from a to b
  float impulse;  // the largest normal impulse PostSolve reported this step
};

class ZOContactListener : public b2ContactListener {
 public:
  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact* contact) override;
  void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

  // Hands over the records taken since the last call, in report order.
  // Besides those of a step, they hold the ends that Box2D reports when a
  // touching fixture or body is destroyed between two steps.
  std::vector<ZOContactRecord> take();
  bool has_records() const { return !records_.empty(); }

  // Whether the last report made no event: then a step without records
  // leaves the (empty) list as it is instead of making a new one.
  bool reported_none = true;

 private:
  std::vector<ZOContactRecord> records_;
  // The begin record of each contact that began since the last take and
  // has not ended, for PostSolve to raise its impulse.
  std::unordered_map<b2Contact*, size_t> begun_;
};

// After a step of the world at stack index `world`: turns the records into
// the event tables that world:Contacts() returns, then calls the world's
// BeginContact and EndContact fields (when set) as methods with each event.
// May run script code; never call it from inside a Box2D callback.
void zoReportContacts(lua_State* L, int world, ZOWorld* w);
