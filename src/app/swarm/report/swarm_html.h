#pragma once
// The report as one HTML page that opens without a network: Chart.js (as
// Debian installs it) inlined, the report's JSON inlined, and a script that
// draws the series, each route's latency histograms and the failure table.
// The live page is the same page, polling report.json each second.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace bc::app {

// Where Debian's libjs-chart.js puts the browser build of Chart.js.
inline constexpr const char* kChartJsFolder = "/usr/share/javascript/chart.js";

// Chart.js from `folder`; none, with `error` naming the file and the package, when it is not there.
std::optional<std::string> ReadChartJs(std::string& error, const std::filesystem::path& folder = kChartJsFolder);

std::string RenderReportHtml(const std::string& chartJs, const nlohmann::json& report, bool live);

}  // namespace bc::app
