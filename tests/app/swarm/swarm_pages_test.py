"""The swarm's pages in a real browser: a few demo clients against a dev server
started here, the live page (--web) followed while they play, the metrics of
both (--metrics) read by promtool, and the HTML report (--html) opened from
its file with nothing fetched. Every chart must be drawn with data.

usage: swarm_pages_test.py BOARDCORE SERVED_RESOURCES [SCREENSHOT_FOLDER]
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import browser  # noqa: E402

BOARDCORE, SERVED = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
SHOTS = sys.argv[3] if len(sys.argv) > 3 else None
DEMO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "examples", "demo")
PROMTOOL = "/usr/bin/promtool"
OPENMETRICS = "application/openmetrics-text; version=1.0.0; charset=utf-8"

# Every chart of the page: its canvas, how many datasets have points, and
# whether anything was painted.
CHARTS_JS = """
const out = [];
for (const canvas of document.querySelectorAll('canvas')) {
  const chart = Chart.getChart(canvas);
  let painted = 0;
  if (canvas.width && canvas.height) {
    const px = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    for (let i = 3; i < px.length; i += 4) if (px[i]) painted++;
  }
  out.push({id: canvas.id, chart: !!chart, painted: painted,
            points: chart ? chart.data.datasets.map((d, i) => chart.getDatasetMeta(i).data.length) : [],
            values: chart ? chart.data.datasets.map(d => d.data.filter(v => v !== null && (typeof v !== 'object' || v.y !== null)).length) : []});
}
return out;
"""


def fetch(url, accept=None):
    request = urllib.request.Request(url, headers={"Accept": accept} if accept else {})
    with urllib.request.urlopen(request, timeout=10) as r:
        return r.headers.get("Content-Type"), r.read().decode("utf-8")


def promtool(text):
    r = subprocess.run([PROMTOOL, "check", "metrics"], input=text, capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def sample(text, name):
    """The value of the first sample line that starts with `name`."""
    for line in text.splitlines():
        if line.startswith(name + " "):
            return float(line.rsplit(" ", 1)[1])
    raise AssertionError(f"no sample {name} in:\n{text}")


class SwarmPages(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="bc_swarm_pages_")
        self.programs = []
        self.driver = None

    def tearDown(self):
        if self.driver:
            self.driver.quit()
        for p in reversed(self.programs):
            p.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def start(self, args, env=None):
        p = browser.Program(args, cwd=self.tmp, env=env)
        self.programs.append(p)
        return p

    def demo_project(self, route, ident, config_url):
        project = os.path.join(self.tmp, "demo")
        shutil.copytree(os.path.join(DEMO, "Resources"), os.path.join(project, "Resources"))
        with open(os.path.join(DEMO, "scene.json")) as f:
            scene = json.load(f)
        scene["deployment"]["ossPathConfig"] = config_url
        with open(os.path.join(project, "scene.json"), "w") as f:
            json.dump(scene, f)
        with open(os.path.join(project, "Resources", "GameConfig.txt"), "w") as f:
            f.write(f"GameServerAddress\t127.0.0.1\nGameServerPort\t{route}\nIdServerPort\t{ident}\n"
                    "PlayerUid\t7000\nPlayerName\tPages\nLoginToken\tpages-token\nTurns\t16\nPlayers\t4\n")
        return project

    def assert_every_chart_drawn(self, where, at_least_points=1):
        charts = self.driver.execute_script(CHARTS_JS)
        self.assertGreaterEqual(len(charts), 7, f"{where}: too few canvases {charts}")
        for c in charts:
            self.assertTrue(c["chart"], f"{where}: canvas {c['id']} has no chart")
            self.assertGreater(c["painted"], 0, f"{where}: canvas {c['id']} is blank")
            self.assertTrue(any(n >= at_least_points for n in c["points"]),
                            f"{where}: chart {c['id']} has no data points: {c}")
        return charts

    def shot(self, name):
        path = os.path.join(SHOTS or self.tmp, name)
        browser.screenshot(self.driver, path)
        return path

    def test_live_page_metrics_and_html_report(self):
        self.assertTrue(os.path.isfile(os.path.join(SERVED, "Lua.dat")), f"no Lua.dat in {SERVED}: build demo_bundle")
        env = dict(os.environ, BOARDCORE_DEVSERVER_TOKEN="pages-token")
        server = self.start([BOARDCORE, "devserver", "--route-port", "0", "--id-port", "0", "--http-port", "0",
                             "--resources", SERVED, "--table-size", "4", "--turn-seconds", "10",
                             "--metrics", "0"], env=env)
        route = server.wait_for_line(r"(?m)^route-addressed port (\d+)$").group(1)
        ident = server.wait_for_line(r"(?m)^id-framed port (\d+)$").group(1)
        config_url = server.wait_for_line(r"configuration service (http://\S+/oss)").group(1)
        server_metrics = server.wait_for_line(r"metrics on (http://127\.0\.0\.1:\d+/metrics)").group(1)

        project = self.demo_project(route, ident, config_url)
        html = os.path.join(self.tmp, "report.html")
        swarm = self.start([BOARDCORE, "swarm", project, "--clients", "8", "--threads", "2", "--ramp", "2",
                            "--seconds", "120", "--no-progress", "--html", html,
                            "--web", "0", "--metrics", "0"])
        page = swarm.wait_for_line(r"live charts on (http://127\.0\.0\.1:\d+/)").group(1)
        swarm_metrics = swarm.wait_for_line(r"metrics on (http://127\.0\.0\.1:\d+/metrics)").group(1)

        # The live page: drawn, then growing by a point a second while the clients play.
        self.driver = browser.headless_chromium(1400, 1700)
        self.driver.get(page)
        browser.wait_until("the live page's charts", lambda: self.driver.execute_script(
            "return typeof Chart !== 'undefined' && Chart.getChart(document.getElementById('chart-clients'))"
            " && Chart.getChart(document.getElementById('chart-clients')).data.datasets[0].data.length >= 2"), 30)
        first = self.driver.execute_script(
            "return Chart.getChart(document.getElementById('chart-clients')).data.datasets[0].data.length")
        browser.wait_until("a newer point on the live page", lambda: self.driver.execute_script(
            "return Chart.getChart(document.getElementById('chart-clients')).data.datasets[0].data.length") > first, 10)
        browser.wait_until("a route's latency histogram", lambda: self.driver.execute_script(
            "return document.querySelectorAll('#histograms canvas').length") > 0, 30)
        self.assert_every_chart_drawn("live page")
        self.assertEqual(self.driver.find_element("id", "state").text, "live")
        self.shot("swarm-live.png")

        # Metrics while it runs: the older text passes promtool; OpenMetrics to whoever asks for it.
        kind, text = fetch(swarm_metrics)
        self.assertTrue(kind.startswith("text/plain; version=0.0.4"), kind)
        code, said = promtool(text)
        self.assertEqual(code, 0, f"promtool on the swarm's metrics: {said}\n{text}")
        kind, om = fetch(swarm_metrics, "application/openmetrics-text; version=1.0.0")
        self.assertEqual(kind, OPENMETRICS)
        self.assertTrue(om.endswith("# EOF\n"), om[-200:])
        self.assertIn('boardcore_swarm_latency_seconds_bucket{route="board.login",measured="network",le="+Inf"}', om)
        self.assertGreater(sample(om, 'boardcore_swarm_messages_total{route="board.login",direction="sent"}'), 0)
        kind, text = fetch(server_metrics)
        code, said = promtool(text)
        self.assertEqual(code, 0, f"promtool on the dev server's metrics: {said}\n{text}")
        self.assertGreater(sample(text, 'boardcore_devserver_players{state="seated"}'), 0)
        self.assertGreater(sample(text, 'boardcore_devserver_messages_total{direction="received"}'), 0)

        # The end, and the report's own page, opened from its file.
        browser.wait_until("the swarm's end", lambda: swarm.process.poll() is not None, 120)
        self.assertEqual(swarm.process.returncode, 0, swarm.output())
        self.driver.get("file://" + html)
        browser.wait_until("the report's charts", lambda: self.driver.execute_script(
            "return typeof Chart !== 'undefined' && document.querySelectorAll('#histograms canvas').length > 0"), 20)
        charts = self.assert_every_chart_drawn("HTML report", at_least_points=2)
        self.assertEqual(self.driver.execute_script("return performance.getEntriesByType('resource').length"), 0,
                         "the report fetched something")
        self.assertEqual(self.driver.find_element("id", "state").text, "report")
        rows = self.driver.execute_script("return document.querySelectorAll('#routes tr').length")
        self.assertGreater(rows, 5)
        self.assertIn("no client failed", self.driver.find_element("id", "failures").text)
        self.assertTrue(any(c["id"].startswith("hist-") for c in charts))
        self.shot("swarm-report.png")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
