#pragma once
// The dev server in this process for a command's own clients (`boardcore
// demo`, `boardcore test`): loopback, free ports, a seed so dice and prices
// repeat, and a fresh login token each run.
#include <cstdint>
#include <string>

#include "app/run/game_config_text.h"
#include "devserver/dev_server.h"

namespace bc::cli {

class LocalDevServer {
 public:
  // Throws std::runtime_error when it cannot listen or has no random bytes for the token.
  explicit LocalDevServer(uint64_t seed);
  ~LocalDevServer() { server_.Stop(); }
  LocalDevServer(const LocalDevServer&) = delete;
  LocalDevServer& operator=(const LocalDevServer&) = delete;

  const bc::devserver::BoundPorts& Ports() const { return ports_; }
  // The token never leaves the process and the clients' temporary folders.
  const std::string& Token() const { return token_; }
  // What points a client's GameConfig at this server.
  bc::app::ConfigValues GameConfigValues() const;
  void Stop() { server_.Stop(); }

 private:
  std::string token_;
  bc::devserver::DevServer server_;
  bc::devserver::BoundPorts ports_;
};

}  // namespace bc::cli
