#pragma once
#include <google/protobuf/descriptor.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

namespace bc::net {

// The command registry: command identifier -> message type of package ptm,
// loaded from the built-in text resource "ClientMsgDef", one
// "identifier:MessageName" per line. Used on the thread running the client's frame.
class MsgDef {
 public:
  // A message type may be absent: a name that matched nothing.
  using MessageType = const google::protobuf::Descriptor*;
  using Dict = std::map<int32_t, MessageType>;

  // The current client's shared registry, created on first use. Scripts may also make their own.
  static std::shared_ptr<MsgDef> Instance();

  // Puts a new, empty dictionary in place and fills it from "ClientMsgDef" of
  // the running engine's built-in resources. A missing resource, one that is
  // not text, a line without a colon or an identifier given twice:
  // std::runtime_error; the pairs read before stay.
  void Init();
  // The same from a text already at hand.
  void Init(std::string_view text);

  // None when cmd is not registered or registered without a type;
  // std::logic_error before the first Init.
  MessageType GetMsgType(int32_t cmd) const;
  // The type scripts reach as "Ptm." + name, or none.
  static MessageType GetMsgType(std::string_view name);

  const std::optional<Dict>& MsgDict() const { return msgDict_; }
  void SetMsgDict(std::optional<Dict> dict) { msgDict_ = std::move(dict); }

 private:
  std::optional<Dict> msgDict_;
};

}  // namespace bc::net
