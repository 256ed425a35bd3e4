#include "app/clientview/view_server.h"

#include <httplib.h>

#include <stdexcept>
#include <string_view>

#include "app/clientview/view_access.h"
#include "app/clientview/view_page.h"

namespace bc::app {
namespace {

constexpr size_t kMaxCodeBytes = 64 * 1024;

std::string_view ContentType(std::string_view name) {
  if (name.ends_with(".html")) return "text/html; charset=utf-8";
  if (name.ends_with(".css")) return "text/css; charset=utf-8";
  if (name.ends_with(".js")) return "text/javascript; charset=utf-8";
  return "application/octet-stream";
}

// The page holds nothing from elsewhere and no one else may frame it or learn its address.
void SafeHeaders(httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Content-Security-Policy",
                 "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
}

// The value of one cookie of the request's Cookie headers, or "".
std::string CookieValue(const httplib::Request& req, const std::string& name) {
  const size_t n = req.get_header_value_count("Cookie");
  for (size_t i = 0; i < n; ++i) {
    const std::string header = req.get_header_value("Cookie", i);
    size_t pos = 0;
    while (pos < header.size()) {
      size_t end = header.find(';', pos);
      if (end == std::string::npos) end = header.size();
      std::string_view pair(header.data() + pos, end - pos);
      while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
      if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 && pair[name.size()] == '=')
        return std::string(pair.substr(name.size() + 1));
      pos = end + 1;
    }
  }
  return {};
}

void Send(httplib::Response& res, const ViewReply& reply) {
  res.status = reply.status;
  res.set_content(reply.body, reply.type);
}

}  // namespace

ViewServer::ViewServer(std::string token, ViewHandlers handlers)
    : token_(std::move(token)), handlers_(std::move(handlers)) {
  auto& s = server_.Routes();
  // A browser keeps a few connections open; each holds a thread while it idles.
  s.new_task_queue = [] { return new httplib::ThreadPool(4); };
  s.set_payload_max_length(kMaxCodeBytes);
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    SafeHeaders(res);
    // The page's own style sheet and script come without the query: the page
    // opened with the token leaves it in a cookie of this port, which only
    // this origin's requests carry and its scripts cannot read.
    const std::string cookie = "boardcore-inspect-" + std::to_string(port_.load());
    std::string given;
    if (req.has_header("X-Inspect-Token")) {
      given = req.get_header_value("X-Inspect-Token");
    } else if (req.has_param("token")) {
      given = req.get_param_value("token");
      if (TokenMatches(given, token_))
        res.set_header("Set-Cookie", cookie + "=" + token_ + "; Path=/; HttpOnly; SameSite=Strict");
    } else {
      given = CookieValue(req, cookie);
    }
    if (TokenMatches(given, token_)) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 401;
    res.set_content(given.empty() ? "401: this page needs the token the program printed with its address\n"
                                  : "401: wrong token\n",
                    "text/plain; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  });
  for (const auto& file : page::kEmbeddedFiles) {
    const std::string name = file.name;
    const std::string path = name == "index.html" ? "/" : "/" + name;
    const std::string body(reinterpret_cast<const char*>(file.bytes), file.size);
    const std::string type(ContentType(name));
    s.Get(path, [body, type](const httplib::Request&, httplib::Response& res) { res.set_content(body, type); });
  }
  s.Get("/api/snapshot", [this](const httplib::Request&, httplib::Response& res) { Send(res, handlers_.snapshot()); });
  s.Post("/api/eval", [this](const httplib::Request& req, httplib::Response& res) {
    if (req.body.empty()) {
      Send(res, {400, R"({"error":"no code: the request's body is the Lua to evaluate"})"});
      return;
    }
    Send(res, handlers_.evaluate(req.body));
  });
  s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 404) res.set_content("404: the inspector has no such page\n", "text/plain; charset=utf-8");
    if (res.status == 413)
      res.set_content("413: the code is over " + std::to_string(kMaxCodeBytes / 1024) + " KiB\n",
                      "text/plain; charset=utf-8");
  });
}

ViewServer::~ViewServer() { Stop(); }

uint16_t ViewServer::Start(const bc::framework::metrics::ListenAddress& address) {
  // Known before the first request: a port picked for 0 is only learnt here.
  if (address.port != 0) port_ = address.port;
  try {
    port_ = server_.Start(address);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(std::string("--inspect: ") + e.what());
  }
  return port_;
}

}  // namespace bc::app
