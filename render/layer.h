// Layers: an ordered stack of scene nodes drawn back to front.
#pragma once

#include <list>
#include <map>

#include "render/scene_node.h"

ZO_DECLARE_TYPE(ZOLayer);

struct ZOLayerNodeRefPair {
  ZOSceneNode* node;
  int ref;  // the reference the layer's userdata holds on the node's
};

class ZOLayer : public ZOSceneNode {
 public:
  using Entries = std::list<ZOLayerNodeRefPair>;

  void draw() override;
  void visit_children(ZOSceneNodeVisitor* v, bool reverse) override;

  void insert_front(ZOSceneNode* node, int ref);
  void insert_back(ZOSceneNode* node, int ref);
  // False, changing nothing, when `existing` is not in the layer.
  bool insert_above(ZOSceneNode* existing, ZOSceneNode* node, int ref);
  bool insert_below(ZOSceneNode* existing, ZOSceneNode* node, int ref);
  // Removes every entry of `node`, dropping the references the layer at
  // stack index `layer` holds; a node not in the layer is ignored.
  void remove(lua_State* L, int layer, ZOSceneNode* node);
  int size() const { return static_cast<int>(entries.size()); }
  bool contains(ZOSceneNode* node) const { return positions.count(node) != 0; }

  Entries entries;  // first drawn first (back-most)
  // Each node's entries, in the order they were added.
  std::multimap<ZOSceneNode*, Entries::iterator> positions;

 private:
  void insert_at(Entries::iterator where, ZOSceneNode* node, int ref);
};

int zo_InsertLayerFront(lua_State* L);
int zo_InsertLayerBack(lua_State* L);
int zo_InsertLayerAbove(lua_State* L);
int zo_InsertLayerBelow(lua_State* L);
int zo_RemoveFromLayer(lua_State* L);
int zo_LayerSize(lua_State* L);
