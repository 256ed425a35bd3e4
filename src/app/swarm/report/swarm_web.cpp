/*
 * Serves the report page and its JSON from a string that Publish replaces while requests are being
 * answered. Publish and the handlers meet only in the shared state, whose mutex guards the string;
 * each handler copies it and works on the copy.
 */
#include "app/swarm/report/swarm_web.h"

#include <httplib.h>

#include "app/swarm/report/swarm_html.h"

namespace bc::app {

// The routes are registered and the Chart.js text is stored here, before Start can be called, so
// handlers read that text without the lock.
SwarmWeb::SwarmWeb(const std::string& chartJs) {
  shared_->chartJs = chartJs;
  auto& routes = server_.Routes();
  // The page opens with the run so far and polls for the rest.
  routes.Get("/", [s = shared_](const httplib::Request&, httplib::Response& res) {
    std::string report;
    {
      std::lock_guard lock(s->mutex);
      report = s->report;
    }
    // A parse failure gives a discarded value instead of an exception, and the page is then
    // rendered from an empty object.
    auto json = nlohmann::json::parse(report, nullptr, false);
    if (json.is_discarded()) json = nlohmann::json::object();
    res.set_header("Cache-Control", "no-store");
    res.set_content(RenderReportHtml(s->chartJs, json, true), "text/html; charset=utf-8");
  });
  routes.Get("/report.json", [s = shared_](const httplib::Request&, httplib::Response& res) {
    std::string report;
    {
      std::lock_guard lock(s->mutex);
      report = s->report;
    }
    // Forbids caching, so each poll gets the report as last published.
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::move(report), "application/json");
  });
}

// Replaces the whole report at once, so a request sees either the old text or the new one, never a
// mix.
void SwarmWeb::Publish(std::string reportJson) {
  std::lock_guard lock(shared_->mutex);
  shared_->report = std::move(reportJson);
}

}  // namespace bc::app
