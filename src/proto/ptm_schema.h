#pragma once
#include <google/protobuf/descriptor.h>

#include <array>
#include <string_view>

// The compiled schema of package ptm. Reaching the files through here also
// makes sure their generated code is linked into the program, which is what
// puts them in the runtime's generated pool.
namespace bc::proto {

// cmd.proto, common.proto, baseMsg.proto, rpcMsg.proto, game.proto.
const std::array<const google::protobuf::FileDescriptor*, 5>& SchemaFiles();

// The message named by "X" or "ptm.X", by its ECmd name "Cmd_X" or by its
// ECmd number; nullptr when there is none (Cmd_None names no message).
const google::protobuf::Descriptor* FindSchemaMessage(std::string_view nameOrId);

// The message type whose ECmd identifier is id, or nullptr.
const google::protobuf::Descriptor* MessageForCmd(int id);

}  // namespace bc::proto
