/*
 * Opens, feeds and closes a run's optional outputs: the HTML file, the live page and the metrics
 * server. Open comes first and decides which of them exist; Publish and Finish then act on those
 * alone. For the live page, Publish turns the summary and series into one JSON string, which
 * SwarmWeb keeps behind a mutex and its request handlers copy out. Finish replaces that string
 * with the final report and writes the same report into the HTML file.
 */
#include "app/swarm/report/swarm_outputs.h"

#include <httplib.h>

#include <cstdio>

#include "app/swarm/report/swarm_html.h"
#include "app/swarm/report/swarm_metrics.h"
#include "app/swarm/swarm_report.h"

namespace bc::app {

// Each handler holds its own shared_ptr to the state, so the state lives as long as any handler
// that may still read it.
SwarmWeb::SwarmWeb(const std::string& chartJs) {
  shared_->chartJs = chartJs;
  auto& routes = server_.Routes();
  // The page opens with the run so far and polls for the rest.
  routes.Get("/", [s = shared_](const httplib::Request&, httplib::Response& res) {
    std::string report;
    {
      // Only the copy is made under the lock; parsing and rendering the page outside it keeps a
      // slow request from holding up Publish.
      std::lock_guard lock(s->mutex);
      report = s->report;
    }
    // With exceptions turned off, bad JSON yields a discarded value, which becomes an empty object
    // so the page still renders.
    auto json = nlohmann::json::parse(report, nullptr, false);
    if (json.is_discarded()) json = nlohmann::json::object();
    res.set_header("Cache-Control", "no-store");
    res.set_content(RenderReportHtml(s->chartJs, json, true), "text/html; charset=utf-8");
  });
  // Sends the published string as it is, without parsing; the page's script fetches this route for
  // each redraw.
  routes.Get("/report.json", [s = shared_](const httplib::Request&, httplib::Response& res) {
    std::string report;
    {
      std::lock_guard lock(s->mutex);
      report = s->report;
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::move(report), "application/json");
  });
}

// Takes the string by value and moves it in, so the lock is held for a swap of buffers and not for
// a copy of a long report.
void SwarmWeb::Publish(std::string reportJson) {
  std::lock_guard lock(shared_->mutex);
  shared_->report = std::move(reportJson);
}

// Stops at the first output that fails. What was opened before it stays in the members until this
// object is destroyed.
bool SwarmOutputs::Open(const SwarmOptions& options) {
  // Both the file and the live page embed Chart.js, so it is read once for the two; a run with
  // metrics alone does not need it.
  if (!options.html.empty() || options.web) {
    std::string error;
    auto js = ReadChartJs(error);
    if (!js) {
      std::fprintf(stderr, "boardcore: swarm: %s\n", error.c_str());
      return false;
    }
    chartJs_ = std::move(*js);
  }
  if (!options.html.empty()) {
    htmlPath_ = options.html;
    // An existing report is emptied here, at the start of the run, and stays empty until Finish
    // writes to it.
    html_.open(htmlPath_, std::ios::binary | std::ios::trunc);
    if (!html_) {
      std::fprintf(stderr, "boardcore: swarm: cannot write the HTML report %s\n", htmlPath_.string().c_str());
      return false;
    }
  }
  // Names the option being started, so the one catch below can say which server failed: it moves
  // on to "--metrics" once the web part is past.
  const char* serving = "--web";
  try {
    if (options.web) {
      web_ = std::make_unique<SwarmWeb>(chartJs_);
      web_->Start(*options.web);
      std::printf("live charts on %s/\n", web_->Base().c_str());
    }
    serving = "--metrics";
    if (options.metrics) {
      metrics_ = std::make_unique<bc::framework::metrics::MetricsServer>();
      metrics_->Start(*options.metrics);
      std::printf("metrics on %s\n", metrics_->Url().c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "boardcore: swarm: %s: %s\n", serving, e.what());
    return false;
  }
  // Whoever reads the addresses (a script, a test) has them before the first client.
  std::fflush(stdout);
  return true;
}

// The JSON is built and serialised on the caller's thread, so request threads receive finished
// text and never touch the summary or the series.
void SwarmOutputs::Publish(const SwarmSummary& soFar, const SwarmSeries& series) {
  if (web_) {
    nlohmann::json report = ToJson(soFar);
    report["series"] = series.ToJson();
    web_->Publish(report.dump());
  }
  if (metrics_) metrics_->Publish(SwarmMetricsPage(soFar));
}

// The servers get the final report before the file is written, so they show it even when the file
// fails. Without an HTML file there is nothing left that can fail, and the result is true.
bool SwarmOutputs::Finish(const SwarmSummary& summary, const nlohmann::json& report) {
  if (web_) web_->Publish(report.dump());
  if (metrics_) metrics_->Publish(SwarmMetricsPage(summary));
  if (!html_.is_open()) return true;
  // The false marks a page that is not live, so it draws once and does not poll.
  html_ << RenderReportHtml(chartJs_, report, false);
  // Closing flushes what is still buffered, so a write error such as a full disk may only show in
  // the stream's state after this; the test has to follow it.
  html_.close();
  if (html_) return true;
  std::fprintf(stderr, "boardcore: swarm: writing the HTML report %s failed\n", htmlPath_.string().c_str());
  return false;
}

}  // namespace bc::app
