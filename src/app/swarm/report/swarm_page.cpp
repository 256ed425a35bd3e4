/*
 * Holds the report page as three pieces of text that are joined with Chart.js, the report's JSON
 * and the live flag between them. In the browser the script parses the embedded JSON and passes it
 * to render, which fills the header, charts and tables. A live page then fetches report.json again
 * and again and passes each answer to the same render, so a saved report and a running one are
 * drawn by the same code. The pieces depend on each other through element ids, class names and
 * script tags left open at the seams, so a change in one often needs a change in another.
 */
#include "app/swarm/report/swarm_page.h"

namespace bc::app {

// Ends inside an open script element, so Chart.js must follow directly and kSwarmPageBody closes
// the element. The plot boxes have a fixed height and relative position because the charts switch
// off their aspect ratio and take their size from the parent. The chart grid has three columns:
// the wide card takes two and one card sits beside it, three more fill the second row, and the
// full card spans the third. At 1100px or less all of them stack in one column. The live, bad,
// none and cause classes are set by the script, so they must keep their names there too.
const char* const kSwarmPageHead = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>boardcore swarm</title>
<style>
  :root { --ink: #1d2430; --muted: #5b6575; --line: #dde2ea; --card: #ffffff; --page: #f3f5f8; --bad: #b3261e; }
  * { box-sizing: border-box; }
  body { margin: 0; font: 14px/1.45 system-ui, -apple-system, "Segoe UI", sans-serif; color: var(--ink); background: var(--page); }
  header { padding: 18px 28px 12px; background: #1d2430; color: #fff; }
  header h1 { margin: 0 0 4px; font-size: 20px; font-weight: 600; }
  header .facts { color: #c9d1dd; font-size: 13px; }
  header .facts b { color: #fff; font-weight: 600; }
  #state { float: right; font-size: 12px; padding: 3px 10px; border-radius: 10px; background: #3b4656; }
  #state.live { background: #1f7a4d; }
  main { padding: 18px 28px 40px; }
  h2 { font-size: 15px; margin: 22px 0 10px; font-weight: 600; }
  .grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(400px, 1fr)); gap: 14px; }
  .card { background: var(--card); border: 1px solid var(--line); border-radius: 8px; padding: 10px 14px 12px; }
  .card h3 { margin: 0 0 6px; font-size: 13px; font-weight: 600; color: var(--muted); }
  .card .plot { position: relative; height: 220px; }
  .card .plot.tall { height: 280px; }
  .grid.charts { grid-template-columns: repeat(3, 1fr); }
  .card.wide { grid-column: span 2; }
  .card.full { grid-column: 1 / -1; }
  @media (max-width: 1100px) { .grid.charts { grid-template-columns: 1fr; } .card.wide, .card.full { grid-column: auto; } }
  table { border-collapse: collapse; background: var(--card); border: 1px solid var(--line); border-radius: 8px; min-width: 50%; }
  th, td { padding: 5px 12px; border-bottom: 1px solid var(--line); text-align: right; white-space: nowrap; }
  th { background: #eef1f5; font-weight: 600; font-size: 12px; color: var(--muted); }
  td:first-child, th:first-child { text-align: left; }
  #failures th:nth-child(2), #settings th, #settings td { text-align: left; }
  td.cause { text-align: left; white-space: normal; max-width: 720px; font-family: ui-monospace, monospace; font-size: 12px; }
  .none { color: var(--muted); }
  .bad { color: var(--bad); font-weight: 600; }
</style>
<script>
)html";

// Starts by closing the script that holds Chart.js and ends by opening the element for the JSON,
// whose type keeps the browser from running it. HTML ends that element at the first closing script
// tag, so the inserted JSON must not contain one literally. The script looks up each canvas, table
// and header field by its id, and a renamed id makes the lookup return null and stops the drawing.
// The histograms box starts empty because its cards are made at run time, for routes that have
// requests. The state label reads "report" unless the live branch changes it.
const char* const kSwarmPageBody = R"html(
</script>
</head>
<body>
<header>
  <span id="state">report</span>
  <h1>boardcore swarm <span id="host"></span></h1>
  <div class="facts" id="facts"></div>
</header>
<main>
  <div class="grid charts">
    <div class="card wide"><h3>Clients</h3><div class="plot"><canvas id="chart-clients"></canvas></div></div>
    <div class="card"><h3>Messages per second</h3><div class="plot"><canvas id="chart-messages"></canvas></div></div>
    <div class="card"><h3>Bytes per second</h3><div class="plot"><canvas id="chart-bytes"></canvas></div></div>
    <div class="card"><h3>Frame time p99 of a client, ms</h3><div class="plot"><canvas id="chart-frames"></canvas></div></div>
    <div class="card"><h3>Resident memory, MB</h3><div class="plot"><canvas id="chart-memory"></canvas></div></div>
    <div class="card full"><h3>Latency p99 by route, ms, log scale (solid: as scripts see it; dashed: network, request written to response read)</h3><div class="plot tall"><canvas id="chart-latency"></canvas></div></div>
  </div>
  <h2>Latency by route: script and network</h2>
  <div class="grid" id="histograms"></div>
  <h2>Routes</h2>
  <table id="routes"></table>
  <h2>Failures by cause</h2>
  <table id="failures"></table>
  <h2>Settings</h2>
  <table id="settings"></table>
</main>
<script id="report-data" type="application/json">)html";

// Whatever precedes this must close the JSON element and define LIVE. Charts are created once and
// later only get new data, without animation. Missing values become null points, which leave gaps
// in the lines. Histogram bounds are in microseconds: 1000 gives ceil(log2(1000) * 4) = 40,
// labelled 2^10 / 1000, shown as 1.0 ms. Fallbacks to empty objects and arrays let render draw the
// bare {} served before the first publish. Each route needs latencyMs, since its p50 is read
// before ms() tests it; networkLatencyMs may be absent. The next poll is scheduled after the
// previous one finishes, so requests never overlap.
const char* const kSwarmPageScript = R"html(<script>
"use strict";
const palette = ["#2563eb", "#16a34a", "#dc2626", "#9333ea", "#ea580c", "#0891b2", "#ca8a04", "#db2777", "#4b5563", "#65a30d"];
const charts = {};

function el(tag, text, cls) {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = text;
  if (cls) e.className = cls;
  return e;
}
function points(xs, ys, scale) {
  const out = [];
  for (let i = 0; i < xs.length; i++) out.push({x: xs[i], y: ys[i] === null || ys[i] === undefined ? null : ys[i] * (scale || 1)});
  return out;
}
function fmtBytes(n) {
  if (n < 1000) return n + " B";
  if (n < 1e6) return (n / 1e3).toFixed(1) + " kB";
  if (n < 1e9) return (n / 1e6).toFixed(1) + " MB";
  return (n / 1e9).toFixed(2) + " GB";
}
function line(label, data, i, dashed) {
  return {label: label, data: data, borderColor: palette[i % palette.length], backgroundColor: palette[i % palette.length],
          borderWidth: 2, pointRadius: 0, borderDash: dashed ? [5, 4] : [], spanGaps: false, tension: 0.15};
}
function timeChart(id, datasets, yTitle, log) {
  if (charts[id]) {
    charts[id].data.datasets = datasets;
    charts[id].update("none");
    return;
  }
  charts[id] = new Chart(document.getElementById(id), {
    type: "line",
    data: {datasets: datasets},
    options: {
      animation: false, responsive: true, maintainAspectRatio: false, parsing: true,
      interaction: {mode: "nearest", intersect: false},
      scales: {x: {type: "linear", title: {display: true, text: "seconds"}, ticks: {maxTicksLimit: 8}},
               y: log ? {type: "logarithmic", title: {display: true, text: yTitle}}
                      : {beginAtZero: true, title: {display: !!yTitle, text: yTitle || ""}}},
      // A route's dashed network line shares its colour: the legend names the route once.
      plugins: {legend: {position: log ? "right" : "top",
                         labels: {boxWidth: 12, font: {size: 11}, filter: item => !item.text.endsWith(" (net)")}}}
    }
  });
}
// Our buckets are fine (16 per power of two); the chart shows four per power of two.
function histogramBins(buckets) {
  const bins = new Map();
  for (const [upper, count] of buckets) {
    const k = upper <= 1 ? 0 : Math.ceil(Math.log2(upper) * 4);
    bins.set(k, (bins.get(k) || 0) + count);
  }
  return bins;
}
function histogramChart(key, route, i) {
  const id = "hist-" + i;
  const script = histogramBins(route.latencyHistogram || []);
  const network = histogramBins(route.networkLatencyHistogram || []);
  const keys = [...new Set([...script.keys(), ...network.keys()])].sort((a, b) => a - b);
  const labels = keys.map(k => { const ms = Math.pow(2, k / 4) / 1000; return ms < 1 ? ms.toFixed(3) : ms < 100 ? ms.toFixed(1) : ms.toFixed(0); });
  const datasets = [
    {label: "script", data: keys.map(k => script.get(k) || 0), backgroundColor: palette[0]},
    {label: "network", data: keys.map(k => network.get(k) || 0), backgroundColor: palette[1]}
  ];
  if (!document.getElementById(id)) {
    const card = el("div", undefined, "card");
    card.appendChild(el("h3", key + " (count by ms, at most)"));
    const plot = el("div", undefined, "plot");
    const canvas = el("canvas");
    canvas.id = id;
    canvas.dataset.route = key;
    plot.appendChild(canvas);
    card.appendChild(plot);
    document.getElementById("histograms").appendChild(card);
  }
  if (charts[id]) {
    charts[id].data.labels = labels;
    charts[id].data.datasets = datasets;
    charts[id].update("none");
    return;
  }
  charts[id] = new Chart(document.getElementById(id), {
    type: "bar", data: {labels: labels, datasets: datasets},
    options: {animation: false, responsive: true, maintainAspectRatio: false,
              scales: {x: {title: {display: true, text: "ms"}}, y: {beginAtZero: true, title: {display: true, text: "responses"}}},
              plugins: {legend: {labels: {boxWidth: 12, font: {size: 11}}}}}
  });
}
function table(id, head, rows, empty) {
  const t = document.getElementById(id);
  t.replaceChildren();
  const tr = el("tr");
  head.forEach(h => tr.appendChild(el("th", h)));
  t.appendChild(tr);
  if (!rows.length) {
    const r = el("tr"), d = el("td", empty, "none");
    d.colSpan = head.length;
    r.appendChild(d);
    t.appendChild(r);
  }
  for (const row of rows) {
    const r = el("tr");
    row.forEach(c => r.appendChild(c instanceof Node ? c : el("td", String(c))));
    t.appendChild(r);
  }
}
function ms(l, v) { return l && l.count ? v.toFixed(3) : "-"; }

function render(report) {
  const s = report.series || {};
  const t = s.seconds || [];
  document.getElementById("host").textContent = report.host ? "on " + report.host : "";
  const o = report.outcome || {};
  document.getElementById("facts").innerHTML = "";
  const facts = [["clients", report.clients], ["started", o.started], ["running", o.running], ["ended", o.ended],
                 ["failed", o.failed], ["elapsed", (report.elapsedSeconds || 0).toFixed(1) + " s"], ["project", report.project]];
  facts.forEach(([k, v], i) => {
    if (i) document.getElementById("facts").appendChild(document.createTextNode("  ·  "));
    document.getElementById("facts").appendChild(document.createTextNode(k + " "));
    document.getElementById("facts").appendChild(el("b", String(v)));
  });

  timeChart("chart-clients", [line("alive", points(t, s.alive || []), 1), line("in start-up", points(t, s.inStartup || []), 0),
                              line("finished", points(t, s.finished || []), 8), line("failed", points(t, s.failed || []), 2),
                              line("waiting", points(t, s.waiting || []), 6, true)], "clients");
  timeChart("chart-messages", [line("out", points(t, s.messagesOutPerSecond || []), 0), line("in", points(t, s.messagesInPerSecond || []), 1)], "messages/s");
  timeChart("chart-bytes", [line("out", points(t, s.bytesOutPerSecond || []), 0), line("in", points(t, s.bytesInPerSecond || []), 1)], "bytes/s");
  const latency = [];
  Object.keys(s.routes || {}).forEach((key, i) => {
    latency.push(line(key, points(t, s.routes[key].p99Ms), i));
    latency.push(line(key + " (net)", points(t, s.routes[key].networkP99Ms), i, true));
  });
  timeChart("chart-latency", latency, "ms", true);
  timeChart("chart-frames", [line("frame p99", points(t, s.frameP99Ms || []), 3)], "ms");
  timeChart("chart-memory", [line("resident", points(t, s.residentBytes || [], 1e-6), 4)], "MB");

  const routes = (report.routes || []).filter(r => r.requests > 0);
  routes.forEach((r, i) => histogramChart(r.key, r, i));

  table("routes", ["route / command", "sent", "bytes out", "received", "bytes in", "requests", "answered", "refused",
                   "p50 ms", "p99 ms", "net p50 ms", "net p99 ms"],
        (report.routes || []).map(r => [r.key, r.messagesSent, fmtBytes(r.bytesSent), r.messagesReceived, fmtBytes(r.bytesReceived),
                                        r.requests, r.responses, r.refused, ms(r.latencyMs, r.latencyMs.p50), ms(r.latencyMs, r.latencyMs.p99),
                                        ms(r.networkLatencyMs, r.networkLatencyMs ? r.networkLatencyMs.p50 : 0),
                                        ms(r.networkLatencyMs, r.networkLatencyMs ? r.networkLatencyMs.p99 : 0)]),
        "no traffic yet");
  table("failures", ["clients", "cause", "first clients"],
        (report.failureGroups || []).map(g => [el("td", String(g.count), "bad"), el("td", g.cause, "cause"),
                                               g.clients.join(", ") + (g.count > g.clients.length ? ", ..." : "")]),
        "no client failed");
  const m = report.memory || {}, f = report.frameTimeMs || {};
  table("settings", ["setting", "value"], [
    ["host", report.host], ["project", report.project], ["clients", report.clients], ["first client", report.firstClient],
    ["worker threads", report.threads], ["I/O threads", report.ioThreads], ["fps", report.fps],
    ["ramp", report.rampSeconds + " s"], ["seconds", report.seconds === null ? "until every client ends" : report.seconds + " s"],
    ["elapsed", (report.elapsedSeconds || 0).toFixed(1) + " s"], ["peak memory", fmtBytes(m.peakBytes || 0)],
    ["memory per client", fmtBytes(m.perClientBytes || 0)],
    ["frame time p50 / p99", f.count ? f.p50.toFixed(3) + " / " + f.p99.toFixed(3) + " ms" : "-"]
  ].map(([k, v]) => [k, el("td", String(v), "cause")]), "");
}

render(JSON.parse(document.getElementById("report-data").textContent));
if (LIVE) {
  const state = document.getElementById("state");
  state.textContent = "live";
  state.className = "live";
  async function poll() {
    try {
      const res = await fetch("report.json", {cache: "no-store"});
      if (res.ok) {
        render(await res.json());
        state.textContent = "live";
      }
    } catch (e) {
      state.textContent = "the run has ended";
      state.className = "";
    }
    setTimeout(poll, 1000);
  }
  setTimeout(poll, 1000);
}
</script>
</body>
</html>
)html";

}  // namespace bc::app
