#pragma once
// Everything native code needs to talk to Lua: environments, handles,
// conversions and class registration.
#include "platform/lua/runtime/lua_env.h"
#include "platform/lua/weak_object.h"
