/*
 * Looks up the constant route tables by route, request type or pushed message, and finds command
 * numbers by name. Each table lookup is a linear scan that returns the first match.
 */
#include "devserver/game/routes.h"

#include <string>

#include "cmd.pb.h"
#include "proto/ptm_schema.h"

namespace bc::devserver {

const RouteDef* FindRoute(std::string_view route) {
  for (const auto& def : kRoutes)
    if (def.route == route) return &def;
  return nullptr;
}

const google::protobuf::Descriptor* RequestType(const RouteDef& def) { return bc::proto::FindSchemaMessage(def.request); }

const RouteDef* FindRouteByRequest(const google::protobuf::Descriptor* request) {
  // Without this, a null request would match an entry whose own type lookup gave null.
  if (!request) return nullptr;
  for (const auto& def : kRoutes)
    if (RequestType(def) == request) return &def;
  return nullptr;
}

std::string PushRouteFor(const google::protobuf::Descriptor* message) {
  for (const auto& p : kPushRoutes)
    if (p.message == message->name()) return std::string(p.route);
  return "board.on" + message->name();
}

int32_t CommandOf(const google::protobuf::Descriptor* message) {
  // HeartBeat, for example, is looked up as Cmd_HeartBeat.
  const auto* value = ptm::ECmd_descriptor()->FindValueByName("Cmd_" + message->name());
  return value ? value->number() : 0;
}

}  // namespace bc::devserver
