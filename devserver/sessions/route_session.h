#pragma once
// The route-addressed side of one client: handshake, acknowledgement,
// heartbeats, then requests by route answered with Response messages and
// pushes on the routes of routes.h.
#include "devserver/sessions/connection.h"
#include "net/message/message.h"

namespace bc::devserver {

class RouteSession : public Connection {
 public:
  RouteSession(asio::ip::tcp::socket socket, Tables& tables, Traffic& traffic, ConnectionLimits limits,
               float heartbeatSeconds, Closed onClosed);

  void Answer(const google::protobuf::Message& msg, bool error) override;
  void Push(const google::protobuf::Message& msg) override;
  // Sends a Kick packet with a JSON reason, then closes.
  void Kick(const std::string& reason) override;

 private:
  enum class Stage { Handshake, Ack, Ready };

  size_t BodyLength(std::span<const uint8_t> header) override;
  void OnPacket(std::span<const uint8_t> header, std::span<const uint8_t> body) override;
  void OnHandshake(std::span<const uint8_t> body);
  void OnData(std::span<const uint8_t> body);
  bool SendPacket(uint8_t type, std::span<const uint8_t> body);
  void SendMessage(const bc::net::Message& m);

  float heartbeatSeconds_;
  Stage stage_ = Stage::Handshake;
  uint32_t requestId_ = 0;      // of the request being answered
  bool answered_ = true;
};

}  // namespace bc::devserver
