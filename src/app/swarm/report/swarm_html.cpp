#include "app/swarm/report/swarm_html.h"

#include <fstream>
#include <sstream>

#include "app/swarm/report/swarm_page.h"

namespace bc::app {
namespace {

// JSON inside a <script> element: "</script>" or "<!--" in a string would end
// or change it, so no '<' is left as it is (JSON reads \u003c back as '<').
std::string ForScriptElement(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (char c : json) {
    if (c == '<') out += "\\u003c";
    else out += c;
  }
  return out;
}

}  // namespace

std::optional<std::string> ReadChartJs(std::string& error, const std::filesystem::path& folder) {
  // Debian's file names changed across releases; the UMD build is the one a plain <script> runs.
  for (const char* name : {"chart.umd.js", "chart.min.js", "chart.js"}) {
    std::ifstream in(folder / name, std::ios::binary);
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    std::string js = text.str();
    if (js.find("Chart") == std::string::npos) continue;
    return js;
  }
  error = "the charts need Chart.js, and " + (folder / "chart.umd.js").string() + " (or chart.min.js) is missing: "
          "install the Debian package libjs-chart.js (apt-get install libjs-chart.js)";
  return std::nullopt;
}

std::string RenderReportHtml(const std::string& chartJs, const nlohmann::json& report, bool live) {
  std::string page;
  const std::string data = ForScriptElement(report.dump());
  page.reserve(chartJs.size() + data.size() + 32768);
  page += kSwarmPageHead;
  // JavaScript may hold "</" in a string; it cannot hold it in a script element.
  std::string js = chartJs;
  for (size_t at = 0; (at = js.find("</script", at)) != std::string::npos; at += 2) js.replace(at, 2, "<\\/");
  page += js;
  page += kSwarmPageBody;
  page += data;
  page += "</script>\n<script>const LIVE = ";
  page += live ? "true" : "false";
  page += ";</script>\n";
  page += kSwarmPageScript;
  return page;
}

}  // namespace bc::app
