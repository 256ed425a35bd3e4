#pragma once
// The inspector's HTTP side: the page and its two requests, served on a
// thread of its own. Every request, the page itself too, must carry the
// token (query "token" or header "X-Inspect-Token"); without it the answer is 401.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/framework/metrics/local_http_server.h"

namespace bc::app {

struct ViewReply {
  int status = 200;
  std::string body;
  std::string type = "application/json";
};

struct ViewHandlers {
  std::function<ViewReply()> snapshot;                       // GET /api/snapshot
  std::function<ViewReply(const std::string& code)> evaluate;  // POST /api/eval, the code as the body
};

class ViewServer {
 public:
  ViewServer(std::string token, ViewHandlers handlers);
  ~ViewServer();  // stops serving and joins the thread
  ViewServer(const ViewServer&) = delete;
  ViewServer& operator=(const ViewServer&) = delete;

  // Binds and starts serving; throws std::runtime_error naming the address
  // when it cannot listen there. Returns the port (the one picked for 0).
  uint16_t Start(const bc::framework::metrics::ListenAddress& address);
  void Stop() { server_.Stop(); }

  // "http://127.0.0.1:PORT/?token=..." ("[::1]" for IPv6).
  std::string Url() const { return server_.Base() + "/?token=" + token_; }

 private:
  std::string token_;
  ViewHandlers handlers_;
  std::atomic<uint16_t> port_{0};  // the cookie's name holds it: pages on other ports keep theirs
  bc::framework::metrics::LocalHttpServer server_;
};

}  // namespace bc::app
