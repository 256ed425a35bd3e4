/*
 * Keeps what the game sends one client as type names and serialized bytes, so that a test can
 * parse each message later as the type it expects. Answers and pushes go into separate lists in
 * the order sent. Reading removes nothing, so the same message can be checked twice.
 */
#pragma once
// A connection as the game sees it, recording what the game sends it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baseMsg.pb.h"
#include "devserver/game/game.h"
#include "game.pb.h"

namespace bc::devserver::test {

using google::protobuf::Message;

struct RecordingClient : Client {
  explicit RecordingClient(Transport transport = Transport::RouteAddressed) : Client(transport) {}
  struct Sent {
    std::string type;
    std::string bytes;
    bool error = false;
  };
  void Answer(const Message& msg, bool error) override { answers.push_back({msg.GetDescriptor()->name(), msg.SerializeAsString(), error}); }
  void Push(const Message& msg) override { pushes.push_back({msg.GetDescriptor()->name(), msg.SerializeAsString()}); }
  void Kick(const std::string& reason) override { kicked = reason; }

  // With no answer the test fails and gets a default message. An answer of another type also fails
  // the test, but is parsed all the same.
  template <class M>
  M Last() {
    M m;
    EXPECT_FALSE(answers.empty());
    if (answers.empty()) return m;
    EXPECT_EQ(answers.back().type, M::descriptor()->name());
    m.ParseFromString(answers.back().bytes);
    return m;
  }
  template <class M>
  std::vector<M> Pushed() {
    std::vector<M> out;
    for (const auto& p : pushes)
      if (p.type == M::descriptor()->name()) out.emplace_back().ParseFromString(p.bytes);
    return out;
  }
  ptm::ESrvErrCode Refusal() {
    EXPECT_TRUE(!answers.empty() && answers.back().error);
    return Last<ptm::ServerError>().errcode();
  }

  // Whether the last turn notice said it is this player's turn.
  bool MyTurn() const {
    // Goes from the newest push backwards, so an older notice never decides. Without a notice it
    // is nobody's turn here: false.
    for (auto it = pushes.rbegin(); it != pushes.rend(); ++it) {
      if (it->type != "TurnStateNotify") continue;
      ptm::TurnStateNotify n;
      n.ParseFromString(it->bytes);
      return n.isturn();
    }
    return false;
  }
  size_t PushCount(const std::string& type) const {
    size_t n = 0;
    for (const auto& p : pushes) n += p.type == type;
    return n;
  }

  std::vector<Sent> answers;
  std::vector<Sent> pushes;
  std::string kicked;
};

}  // namespace bc::devserver::test
