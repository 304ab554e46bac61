/*
 * Keeps scene nodes in a list drawn from first to last, plus a multimap from each node to its list
 * iterators, so that removing a node or inserting beside it needs no walk. The two must change
 * together, which insert_at and remove see to; list iterators stay valid while other entries come
 * and go. Script functions check their arguments, take a Lua reference from the layer to the node,
 * and hand it over with the node for the entry to keep until remove drops it.
 */
#include "render/layer.h"

#include "object/binding.h"
#include "object/binding_fast.h"
#include "render/gl.h"

ZO_TYPE(ZOLayer, "zo.Layer", "zo.SceneNode");

void ZOLayer::draw() {
  // A lone entry has no sibling to protect, so the push and pop are saved; a transform it leaves
  // behind outlives this call.
  if (entries.size() == 1) {
    entries.front().node->draw();
    return;
  }
  // Siblings must not see each other's transforms.
  for (const ZOLayerNodeRefPair& e : entries) {
    zoPushMatrix();
    e.node->draw();
    zoPopMatrix();
  }
}

void ZOLayer::visit_children(ZOSceneNodeVisitor* v, bool reverse) {
  if (reverse) {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) v->visit(it->node);
  } else {
    for (const ZOLayerNodeRefPair& e : entries) v->visit(e.node);
  }
}

void ZOLayer::insert_at(Entries::iterator where, ZOSceneNode* node, int ref) {
  auto it = entries.insert(where, ZOLayerNodeRefPair{node, ref});
  // Equal keys go in after the existing ones, which keeps a node's iterators in the order they
  // were added.
  positions.emplace(node, it);
  node->enter(this);
}

void ZOLayer::insert_front(ZOSceneNode* node, int ref) { insert_at(entries.end(), node, ref); }
void ZOLayer::insert_back(ZOSceneNode* node, int ref) { insert_at(entries.begin(), node, ref); }

bool ZOLayer::insert_above(ZOSceneNode* existing, ZOSceneNode* node, int ref) {
  auto found = positions.find(existing);
  if (found == positions.end()) return false;
  // List insertion goes before the iterator, hence the step forward: N above A in A, B gives A, N,
  // B.
  insert_at(std::next(found->second), node, ref);
  return true;
}

bool ZOLayer::insert_below(ZOSceneNode* existing, ZOSceneNode* node, int ref) {
  auto found = positions.find(existing);
  if (found == positions.end()) return false;
  insert_at(found->second, node, ref);
  return true;
}

// The reference is read before its entry is erased, and the map range goes last because the loop
// still walks it. exit runs once per entry, after the reference is dropped, so the caller must
// keep the node alive, as zo_RemoveFromLayer does with its argument.
void ZOLayer::remove(lua_State* L, int layer, ZOSceneNode* node) {
  auto [first, last] = positions.equal_range(node);
  for (auto p = first; p != last; ++p) {
    zoLuaDelRef(L, layer, p->second->ref);
    entries.erase(p->second);
    node->exit(this);
  }
  positions.erase(first, last);
}

// --- Script side ---------------------------------------------------------------

// Checks the layer at 1 and the node at `index`, refuses cycles, and returns
// a new reference from the layer to the node.
static int reference_node(lua_State* L, int index) {
  zo_expect_ZOSceneNode(L, index);
  zoLuaCheckObjectAssignment(L, 1, index);
  return zoLuaAddRef(L, 1, index);
}

static int zo_Layer_new(lua_State* L) {
  int n = lua_gettop(L);
  for (int i = 1; i <= n; ++i) zo_expect_ZOSceneNode(L, i);
  auto* layer = zoLuaNew<ZOLayer>(L, &ZOLayer_type_def);
  lua_insert(L, 1);
  // The insert above moved the arguments up to 2..n + 1. Each goes behind the one before, so
  // new(a, b, c) lists c, b, a and draws a on top.
  for (int i = 2; i <= n + 1; ++i) layer->insert_back(static_cast<ZOSceneNode*>(lua_touserdata(L, i)), zoLuaAddRef(L, 1, i));
  lua_settop(L, 1);
  return 1;
}

int zo_InsertLayerFront(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  ZOLayer* layer = zo_expect_ZOLayer(L, 1);
  int ref = reference_node(L, 2);
  layer->insert_front(static_cast<ZOSceneNode*>(lua_touserdata(L, 2)), ref);
  return 0;
}

int zo_InsertLayerBack(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  ZOLayer* layer = zo_expect_ZOLayer(L, 1);
  int ref = reference_node(L, 2);
  layer->insert_back(static_cast<ZOSceneNode*>(lua_touserdata(L, 2)), ref);
  return 0;
}

static int insert_next_to(lua_State* L, bool above) {
  zoLuaCheckNArgs(L, 3);
  ZOLayer* layer = zo_expect_ZOLayer(L, 1);
  ZOSceneNode* existing = zo_expect_ZOSceneNode(L, 2);
  ZOSceneNode* node = zo_expect_ZOSceneNode(L, 3);
  // Checked before the reference is taken, so an error leaves none without an entry, and the
  // results of the insertions below can be ignored.
  if (!layer->contains(existing)) return luaL_error(L, "existing node not in layer");
  int ref = reference_node(L, 3);
  if (above)
    layer->insert_above(existing, node, ref);
  else
    layer->insert_below(existing, node, ref);
  return 0;
}

int zo_InsertLayerAbove(lua_State* L) { return insert_next_to(L, true); }
int zo_InsertLayerBelow(lua_State* L) { return insert_next_to(L, false); }

int zo_RemoveFromLayer(lua_State* L) {
  zoLuaCheckNArgs(L, 2);
  ZOLayer* layer = zo_expect_ZOLayer(L, 1);
  layer->remove(L, 1, zo_expect_ZOSceneNode(L, 2));
  return 0;
}

int zo_LayerSize(lua_State* L) {
  zoLuaCheckNArgs(L, 1);
  lua_pushinteger(L, zo_expect_ZOLayer(L, 1)->size());
  return 1;
}

static double layer_size(ZOObject* layer, int, double, double) { return static_cast<ZOLayer*>(layer)->size(); }
ZO_FAST_FUNCTION(LayerSize, zo_LayerSize, ZOLayer, 0, ZO_FAST_NUMBER, layer_size);

ZO_METHOD(ZOLayer, new, zo_Layer_new);

ZO_FUNCTION_METHOD(ZOLayer, Insert, InsertLayerFront);
ZO_FUNCTION_METHOD(ZOLayer, InsertBack, InsertLayerBack);
ZO_FUNCTION_METHOD(ZOLayer, InsertAbove, InsertLayerAbove);
ZO_FUNCTION_METHOD(ZOLayer, InsertBelow, InsertLayerBelow);
ZO_FUNCTION_METHOD(ZOLayer, Remove, RemoveFromLayer);
ZO_FUNCTION_METHOD(ZOLayer, Size, LayerSize);

ZO_FUNCTION(InsertLayerFront, zo_InsertLayerFront);
ZO_FUNCTION(InsertLayerBack, zo_InsertLayerBack);
ZO_FUNCTION(InsertLayerAbove, zo_InsertLayerAbove);
ZO_FUNCTION(InsertLayerBelow, zo_InsertLayerBelow);
ZO_FUNCTION(RemoveFromLayer, zo_RemoveFromLayer);
ZO_FUNCTION(LayerSize, zo_LayerSize);
