#pragma once
// The id-framed side of one client: every packet is a request named by its
// command identifier; answers and pushes carry their message's identifier.
// No handshake; a HeartBeat message keeps a quiet client connected.
#include "devserver/sessions/connection.h"

namespace bc::devserver {

class IdSession : public Connection {
 public:
  IdSession(asio::ip::tcp::socket socket, Tables& tables, Traffic& traffic, ConnectionLimits limits, Closed onClosed);

  void Answer(const google::protobuf::Message& msg, bool error) override;
  void Push(const google::protobuf::Message& msg) override;
  // This framing has no kick packet: the connection just closes.
  void Kick(const std::string& reason) override;

 private:
  size_t BodyLength(std::span<const uint8_t> header) override;
  void OnPacket(std::span<const uint8_t> header, std::span<const uint8_t> body) override;
  void SendMessage(const google::protobuf::Message& msg);

  bool answered_ = true;
};

}  // namespace bc::devserver
