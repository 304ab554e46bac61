// zo.NetHost in a build without networking (KELVANE_NET off, as for the
// web): the name exists, so that a game can ask for it and say why it
// cannot have it, but constructing one raises.
#include <lua.hpp>

#include "object/object.h"

ZO_DECLARE_TYPE(ZONetHost);

class ZONetHost : public ZOObject {
 public:
  void init(lua_State* L) override { luaL_error(L, "zo.NetHost is not available in this build of the engine"); }
};

ZO_TYPE(ZONetHost, "zo.NetHost", "zo.Object");
