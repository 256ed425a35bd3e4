/*
 * Loads the command registry from text and finds message types by number or name. Init without
 * arguments fetches the resource from the running engine and passes its text to the other Init,
 * which parses it line by line. Names are resolved to protobuf descriptors while loading, so a
 * lookup by identifier is a plain map search.
 */
#include "net/message/msg_def.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/framing/byte_parser.h"
#include "platform/engine/threading/client_context.h"
#include "platform/engine/core/engine.h"
#include "platform/engine/log/log.h"
#include "proto/ptm_schema.h"

#include <google/protobuf/descriptor.pb.h>

namespace elog = bc::engine::log;

namespace bc::net {

using google::protobuf::Descriptor;

namespace {

constexpr const char* kResource = "ClientMsgDef";

bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A decimal int32: white space around it and one sign allowed, nothing else.
std::optional<int32_t> ParseId(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsWhite(text[b])) ++b;
  while (e > b && IsWhite(text[e - 1])) --e;
  if (b == e) return std::nullopt;
  bool negative = false;
  if (text[b] == '+' || text[b] == '-') negative = text[b++] == '-';
  if (b == e) return std::nullopt;
  int64_t v = 0;
  for (size_t i = b; i < e; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
    // Stops long before v could overflow. 2^31 itself passes because -2147483648 needs it; without
    // a minus sign the range check below refuses it.
    if (v > int64_t{1} << 31) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(v);
}

// UTF-8 without NUL bytes.
bool IsText(const std::vector<uint8_t>& bytes) {
  if (std::find(bytes.begin(), bytes.end(), 0) != bytes.end()) return false;
  // Sanitizing replaces malformed sequences, so only valid UTF-8 comes back unchanged.
  return SanitizeUtf8(bytes.data(), bytes.size()) == std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

std::shared_ptr<MsgDef> MsgDef::Instance() {
  // Each client loads its own registry; the process's own in `boardcore run`.
  static bc::engine::ClientLocal<std::shared_ptr<MsgDef>> instance;
  // A reference, so that the registry made on first use is stored in the client's slot.
  auto& mine = *instance;
  if (!mine) mine = std::make_shared<MsgDef>();
  return mine;
}

void MsgDef::Init() {
  // The old pairs go before anything can fail, so after an error the dictionary is empty rather
  // than absent, and identifier lookups return null instead of throwing.
  msgDict_.emplace();
  auto* engine = bc::engine::Engine::Current();
  if (!engine) throw std::runtime_error("MsgDef.Init: no engine is running to load \"ClientMsgDef\" from");
  auto asset = engine->GetResources().Load(kResource);
  if (!asset) throw std::runtime_error("MsgDef.Init: the built-in resource \"ClientMsgDef\" is missing");
  if (!IsText(asset->Bytes())) throw std::runtime_error("MsgDef.Init: the built-in resource \"ClientMsgDef\" is not text");
  Init(asset->Text());
}

void MsgDef::Init(std::string_view text) {
  msgDict_.emplace();
  Dict& dict = *msgDict_;
  size_t lineNo = 0;
  // A last line without a newline sets start to one past the size, which ends the loop.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    if (line.empty()) continue;

    size_t colon = line.find(':');
    std::string_view idText = line.substr(0, colon);
    auto id = ParseId(idText);
    // Unlike the errors below, this ends loading without throwing: pairs read so far stay and
    // later lines are not read.
    if (!id) {
      elog::Error("parse id failed {}", idText);
      return;
    }
    if (colon == std::string_view::npos) {
      throw std::runtime_error("ClientMsgDef line " + std::to_string(lineNo) + ": no colon after the identifier");
    }
    std::string_view rest = line.substr(colon + 1);
    // The name ends at a second colon if there is one: "12:Foo:bar" gives "Foo".
    std::string name(rest.substr(0, rest.find(':')));
    std::erase(name, '\r');
    if (dict.contains(*id)) {
      throw std::runtime_error("ClientMsgDef line " + std::to_string(lineNo) + ": identifier " + std::to_string(*id) +
                               " is registered already");
    }
    // A name without a type is stored as null, so its identifier still counts as taken.
    dict.emplace(*id, GetMsgType(name));
  }
}

MsgDef::MessageType MsgDef::GetMsgType(int32_t cmd) const {
  if (!msgDict_) throw std::logic_error("MsgDef.GetMsgType: there is no MsgDict yet; call Init first");
  auto it = msgDict_->find(cmd);
  return it == msgDict_->end() ? nullptr : it->second;
}

MsgDef::MessageType MsgDef::GetMsgType(std::string_view name) {
  if (name.empty()) return nullptr;
  for (const auto* file : bc::proto::SchemaFiles()) {
    // Only what Ptm.<name> reaches: top-level types and the types nested in them, not map entries.
    const Descriptor* d = file->pool()->FindMessageTypeByName("ptm." + std::string(name));
    // The pool can also find types defined in other files, so a match counts only when it belongs
    // to this one.
    if (d && d->file() == file && !d->options().map_entry()) return d;
  }
  return nullptr;
}

}  // namespace bc::net
