/*
 * Finds compiled ptm messages by command number, command name or message name. FindSchemaMessage
 * decides which form it was given; both command forms go through MessageForCmd, which derives the
 * message name from the ECmd value's name and searches the generated pool.
 */
#include "proto/ptm_schema.h"

#include <charconv>
#include <string>

#include "baseMsg.pb.h"
#include "cmd.pb.h"
#include "common.pb.h"
#include "game.pb.h"
#include "rpcMsg.pb.h"

namespace bc::proto {

const std::array<const google::protobuf::FileDescriptor*, 5>& SchemaFiles() {
  static const std::array<const google::protobuf::FileDescriptor*, 5> files = {
      ptm::ECmd_descriptor()->file(),
      ptm::PVector3::descriptor()->file(),
      ptm::ClientVertifyReq::descriptor()->file(),
      ptm::SrvTimeRes::descriptor()->file(),
      ptm::MoveReq::descriptor()->file(),
  };
  return files;
}

const google::protobuf::Descriptor* MessageForCmd(int id) {
  // Called for its effect, not its result: it refers to the generated files so that the pool can
  // hold them.
  SchemaFiles();
  const auto* value = ptm::ECmd_descriptor()->FindValueByNumber(id);
  if (!value || value->name().rfind("Cmd_", 0) != 0) return nullptr;
  // Dropping the four characters of "Cmd_" turns Cmd_MoveReq into ptm.MoveReq; a value with no
  // such message gives nullptr.
  return google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName("ptm." + value->name().substr(4));
}

const google::protobuf::Descriptor* FindSchemaMessage(std::string_view nameOrId) {
  SchemaFiles();
  int id = 0;
  auto [end, ec] = std::from_chars(nameOrId.data(), nameOrId.data() + nameOrId.size(), id);
  // The whole text must be a number: "12x", or one too large for int, is tried as a name instead.
  if (ec == std::errc() && end == nameOrId.data() + nameOrId.size()) return MessageForCmd(id);
  if (nameOrId.rfind("Cmd_", 0) == 0) {
    const auto* value = ptm::ECmd_descriptor()->FindValueByName(std::string(nameOrId));
    return value ? MessageForCmd(value->number()) : nullptr;
  }
  std::string name(nameOrId);
  if (name.rfind("ptm.", 0) != 0) name = "ptm." + name;
  return google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(name);
}

}  // namespace bc::proto
