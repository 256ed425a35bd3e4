#pragma once
// What the dev server's two asio loops (the game's connections, the HTTP
// gate) share: opening a listening socket, and stopping a loop's thread after
// its own clean-up has run on it.
#include <future>
#include <thread>

// After a standard header: see sessions/connection.h.
#include <asio.hpp>

namespace bc::devserver {

// Opens, binds (reusing the address) and listens; the error, if any.
inline asio::error_code ListenOn(asio::ip::tcp::acceptor& acceptor, const asio::ip::tcp::endpoint& endpoint) {
  asio::error_code ec;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  return ec;
}

// Runs `shutdown` on the loop's thread and waits for it, then ends the loop.
template <class Shutdown>
void StopLoop(asio::io_context& io, std::thread& thread, Shutdown shutdown) {
  std::promise<void> done;
  asio::post(io, [&] {
    shutdown();
    done.set_value();
  });
  done.get_future().wait();
  io.stop();
  thread.join();
}

}  // namespace bc::devserver
