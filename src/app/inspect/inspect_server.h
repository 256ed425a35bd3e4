#pragma once
// The inspector's HTTP side: the page and its two requests, served on a
// thread of its own. Every request, the page itself too, must carry the
// token (query "token" or header "X-Inspect-Token"); without it the answer is 401.
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/inspect/inspect_access.h"

namespace httplib {
class Server;
}

namespace bc::app {

struct InspectReply {
  int status = 200;
  std::string body;
  std::string type = "application/json";
};

struct InspectHandlers {
  std::function<InspectReply()> snapshot;                       // GET /api/snapshot
  std::function<InspectReply(const std::string& code)> evaluate;  // POST /api/eval, the code as the body
};

class InspectServer {
 public:
  InspectServer(std::string token, InspectHandlers handlers);
  ~InspectServer();  // stops serving and joins the thread
  InspectServer(const InspectServer&) = delete;
  InspectServer& operator=(const InspectServer&) = delete;

  // Binds and starts serving; throws std::runtime_error naming the address
  // when it cannot listen there. Returns the port (the one picked for 0).
  uint16_t Start(const InspectAddress& address);
  void Stop();

  // "http://127.0.0.1:PORT/?token=..." ("[::1]" for IPv6).
  std::string Url() const;

 private:
  std::string token_;
  InspectHandlers handlers_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::string host_;
  uint16_t port_ = 0;
};

}  // namespace bc::app
