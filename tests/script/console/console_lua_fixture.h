#pragma once
// A Lua machine with the message bindings and a small bound class, for the
// console's printer and evaluator.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/lua/lua_binding.h"
#include "proto/lua_proto.h"

namespace bc::test {

// Engine-owned, handed to Lua as weak handles, with a getter that can fail.
struct Piece : bc::lua::WeakObject {
  std::string name = "rook";
  int file = 3;
  bool cracked = false;
  int Weight() const {
    if (cracked) throw std::runtime_error("the piece is cracked");
    return 5;
  }
};

class ConsoleLua : public ::testing::Test {
 protected:
  ConsoleLua() {
    bc::proto::RegisterProtoBindings(env);
    bc::lua::Class<Piece>(env, "Board.Piece")
        .Field("name", &Piece::name)
        .ReadOnlyField("file", &Piece::file)
        .Property("weight", &Piece::Weight)
        .Method("Move", [](Piece& p, int to) { p.file = to; })
        .StaticProperty("made", [] { return 2; })
        .Constant("files", 8);
    lua_State* L = env.State();
    bc::lua::PushPointer(L, &piece);
    lua_setglobal(L, "piece");
  }

  Piece piece;  // before env: Lua lets go of its handle first
  bc::lua::Env env;
};

}  // namespace bc::test
