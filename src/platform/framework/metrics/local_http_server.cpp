#include "platform/framework/metrics/local_http_server.h"

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>


namespace bc::framework::metrics {

struct LocalHttpServer::Impl {
  httplib::Server server;
  std::thread thread;
  std::string host;
  uint16_t port = 0;
};

LocalHttpServer::LocalHttpServer() : impl_(std::make_unique<Impl>()) {
  // A few threads are plenty for a page or a scraper; the program's own work needs the cores.
  impl_->server.new_task_queue = [] { return new httplib::ThreadPool(2); };
  // httplib's default also sets SO_REUSEPORT, with which a second program would
  // share a port in use and take half its scrapes: reuse after TIME_WAIT only.
  impl_->server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

LocalHttpServer::~LocalHttpServer() { Stop(); }

httplib::Server& LocalHttpServer::Routes() { return impl_->server; }

uint16_t LocalHttpServer::Start(const ListenAddress& address) {
  if (impl_->thread.joinable()) throw std::logic_error("LocalHttpServer::Start: already serving");
  auto& server = impl_->server;
  int port = address.port;
  if (address.port == 0) {
    port = server.bind_to_any_port(address.host);
  } else if (!server.bind_to_port(address.host, address.port)) {
    port = -1;
  }
  if (port <= 0)
    throw std::runtime_error("cannot listen on " + HttpBase(address.host, address.port).substr(7) +
                             " (in use, or not an address of this machine)");
  impl_->host = address.host;
  impl_->port = static_cast<uint16_t>(port);
  impl_->thread = std::thread([&server] { server.listen_after_bind(); });
  // A stop before the loop runs would be lost, and the join would wait for ever.
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return impl_->port;
}

void LocalHttpServer::Stop() {
  if (!impl_->thread.joinable()) return;
  impl_->server.stop();
  impl_->thread.join();
}

std::string LocalHttpServer::Base() const { return HttpBase(impl_->host, impl_->port); }

struct MetricsServer::Page {
  std::mutex mutex;
  MetricsPage page{"# EOF\n", ""};
  std::function<MetricsPage()> source;
};

MetricsServer::MetricsServer() : page_(std::make_shared<Page>()) {
  server_.Routes().Get("/metrics", [page = page_](const httplib::Request& req, httplib::Response& res) {
    const bool openMetrics = req.get_header_value("Accept").find("application/openmetrics-text") != std::string::npos;
    std::string text;
    if (page->source) {
      MetricsPage now = page->source();
      text = openMetrics ? std::move(now.openMetrics) : std::move(now.prometheusText);
    } else {
      std::lock_guard lock(page->mutex);
      text = openMetrics ? page->page.openMetrics : page->page.prometheusText;
    }
    res.set_content(std::move(text), openMetrics ? kOpenMetricsContentType : kPrometheusTextContentType);
  });
}

uint16_t MetricsServer::Start(const ListenAddress& address) { return server_.Start(address); }

void MetricsServer::SetSource(std::function<MetricsPage()> source) { page_->source = std::move(source); }

void MetricsServer::Publish(MetricsPage page) {
  std::lock_guard lock(page_->mutex);
  page_->page = std::move(page);
}

}  // namespace bc::framework::metrics
