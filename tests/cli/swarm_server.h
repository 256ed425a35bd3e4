#pragma once
// A small route-addressed server for the swarm tests, on 127.0.0.1 with an
// ephemeral port and a thread of its own. It answers the routes of the
// swarm test project and remembers what the clients asked:
//   "swarm.login"  payload: the client's number -> Response "welcome <n>", then a Push on "swarm.news"
//   "swarm.echo"   -> Response with the same payload
//   "swarm.kick"   -> a Kick packet, then the connection closes
//   "swarm.done"   (a notification) -> counted
#include <asio.hpp>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/message/message_encoder.h"

namespace bc::test {

class SwarmServer {
 public:
  SwarmServer() : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
    Accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~SwarmServer() {
    asio::post(io_, [this] {
      asio::error_code ec;
      acceptor_.close(ec);
      for (auto& s : sessions_) s->Close();
    });
    io_.stop();
    thread_.join();
  }

  int Port() const { return acceptor_.local_endpoint().port(); }

  std::set<std::string> Logins() const {
    std::lock_guard lock(mutex_);
    return logins_;
  }
  // Requests and notifications received by route.
  std::map<std::string, int> Received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  struct Session : std::enable_shared_from_this<Session> {
    Session(SwarmServer& server, asio::ip::tcp::socket socket) : server(server), socket(std::move(socket)) {}

    void ReadHeader() {
      asio::async_read(socket, asio::buffer(header), [self = shared_from_this()](asio::error_code ec, size_t) {
        if (ec) return;
        const size_t length = (size_t{self->header[1]} << 16) | (size_t{self->header[2]} << 8) | self->header[3];
        self->body.resize(length);
        asio::async_read(self->socket, asio::buffer(self->body), [self](asio::error_code ec, size_t) {
          if (ec) return;
          self->OnPacket(self->header[0]);
          if (self->socket.is_open()) self->ReadHeader();
        });
      });
    }

    void OnPacket(uint8_t type) {
      if (type != 4) return;  // only Data packets carry requests
      std::string error;
      auto msg = bc::net::MessageEncoder().DecodeView(body, error);
      if (!msg || !msg->Route) return Close();
      const std::string route(*msg->Route);
      const std::string payload = msg->Data ? std::string(msg->Data->begin(), msg->Data->end()) : std::string();
      {
        std::lock_guard lock(server.mutex_);
        ++server.received_[route];
        if (route == "swarm.login") server.logins_.insert(payload);
      }
      if (route == "swarm.login") {
        Respond(msg->ID, "welcome " + payload);
        Push("swarm.news", "the board opens");
      } else if (route == "swarm.echo") {
        Respond(msg->ID, payload);
      } else if (route == "swarm.kick") {
        Send(5, R"({"reason":"asked to leave"})");
        auto self = shared_from_this();
        asio::post(socket.get_executor(), [self] { self->Close(); });
      }
    }

    void Respond(uint32_t id, const std::string& payload) {
      bc::net::Message m;
      m.Type = bc::net::EMessageType::Response;
      m.ID = id;
      m.Data = std::vector<uint8_t>(payload.begin(), payload.end());
      SendMessage(m);
    }
    void Push(const std::string& route, const std::string& payload) {
      bc::net::Message m;
      m.Type = bc::net::EMessageType::Push;
      m.Route = route;
      m.Data = std::vector<uint8_t>(payload.begin(), payload.end());
      SendMessage(m);
    }
    void SendMessage(const bc::net::Message& m) {
      auto bytes = bc::net::MessageEncoder().Encode(m);
      if (bytes) Send(4, std::string(bytes->begin(), bytes->end()));
    }
    // Blocking writes on the server's thread: the tests' packets are small.
    void Send(uint8_t type, const std::string& body) {
      std::vector<uint8_t> out{type, static_cast<uint8_t>(body.size() >> 16), static_cast<uint8_t>(body.size() >> 8),
                               static_cast<uint8_t>(body.size())};
      out.insert(out.end(), body.begin(), body.end());
      asio::error_code ec;
      asio::write(socket, asio::buffer(out), ec);
    }
    void Close() {
      asio::error_code ec;
      socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
      socket.close(ec);
    }

    SwarmServer& server;
    asio::ip::tcp::socket socket;
    std::array<uint8_t, 4> header{};
    std::vector<uint8_t> body;
  };

  void Accept() {
    acceptor_.async_accept([this](asio::error_code ec, asio::ip::tcp::socket socket) {
      if (ec) return;
      socket.set_option(asio::ip::tcp::no_delay(true));
      auto s = std::make_shared<Session>(*this, std::move(socket));
      sessions_.push_back(s);
      s->ReadHeader();
      Accept();
    });
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::vector<std::shared_ptr<Session>> sessions_;  // server thread only
  std::thread thread_;
  mutable std::mutex mutex_;
  std::set<std::string> logins_;
  std::map<std::string, int> received_;
};

}  // namespace bc::test
