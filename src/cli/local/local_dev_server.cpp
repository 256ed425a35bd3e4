/*
 * Starts a dev server inside this process with a login token of 16 random bytes, written as 32 hex
 * digits. The same token and the ports the server bound then go into the clients' config values,
 * so both sides agree.
 */
#include "cli/local/local_dev_server.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace bc::cli {
namespace {

// A fresh token each run: the dev server then checks logins for real.
std::string RandomToken() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the login token");
  std::string hex;
  for (unsigned char b : bytes) {
    static const char* digits = "0123456789abcdef";
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

}  // namespace

// token_ is declared before server_, so a failing random source throws before the server object
// exists.
LocalDevServer::LocalDevServer(uint64_t seed) : token_(RandomToken()) {
  bc::devserver::DevServerOptions options;
  options.seed = seed;
  options.heartbeatSeconds = 5;
  options.turnSeconds = 10;
  options.loginToken = token_;
  ports_ = server_.Start(options);
}

bc::app::ConfigValues LocalDevServer::GameConfigValues() const {
  return bc::app::GameServerValues("127.0.0.1", ports_.route, ports_.id, token_);
}

}  // namespace bc::cli
