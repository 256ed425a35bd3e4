"""The inspector page in headless Chromium against a playing demo client.

Run by ctest: client_view_page_test.py BOARDCORE SCENE_JSON SCREENSHOT.
"""
import json
import os
import re
import sys
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import browser  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

BOARDCORE, SCENE_JSON, SCREENSHOT = sys.argv[1:4]
ADDRESS = re.compile(r"inspector: (http://127\.0\.0\.1:(\d+))/\?token=([0-9a-f]{32})")


def http_status(url, data=None, headers=None):
    request = urllib.request.Request(url, data=data, headers=headers or {})
    try:
        with urllib.request.urlopen(request, timeout=10) as response:
            return response.status, response.read().decode()
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode()


class ClientViewPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Enough turns that the client is still playing when the checks run.
        cls.demo = browser.Program([BOARDCORE, "demo", "--turns", "200", "--time-limit", "300", "--inspect", "0"],
                                   own_group=True)
        found = ADDRESS.search(cls.demo.wait_for_line(ADDRESS.pattern).group(0))
        cls.base, cls.token = found.group(1), found.group(3)
        cls.driver = browser.headless_chromium(1600, 1000)
        cls.driver.get(f"{cls.base}/?token={cls.token}")

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.demo.stop()

    def eval_over_http(self, code, token):
        status, body = http_status(f"{self.base}/api/eval", code.encode(), {"X-Inspect-Token": token})
        return status, body

    def test_requests_without_the_right_token_are_refused(self):
        wrong = "0" * 32 if self.token != "0" * 32 else "1" * 32
        for what, url, headers in [
            ("the page without a token", f"{self.base}/", {}),
            ("the page with a wrong token", f"{self.base}/?token={wrong}", {}),
            ("the page with a cut token", f"{self.base}/?token={self.token[:-1]}", {}),
            ("the script without a token", f"{self.base}/client_view.js", {}),
            ("the snapshot with a wrong header", f"{self.base}/api/snapshot", {"X-Inspect-Token": wrong}),
        ]:
            with self.subTest(what):
                status, _ = http_status(url, headers=headers)
                self.assertEqual(status, 401)
        # Code sent without the token never runs.
        status, _ = http_status(f"{self.base}/api/eval", b"inspectorProbe = 42")
        self.assertEqual(status, 401)
        status, _ = self.eval_over_http("inspectorProbe = 43", wrong)
        self.assertEqual(status, 401)
        status, body = self.eval_over_http("inspectorProbe", self.token)
        self.assertEqual(status, 200, body)
        self.assertEqual(json.loads(body)["text"], "nil")
        status, _ = http_status(f"{self.base}/?token={self.token}")
        self.assertEqual(status, 200)

    def test_scene_tree_shows_the_demo_objects_and_their_fields(self):
        with open(SCENE_JSON) as f:
            names = [o["name"] for o in json.load(f)["objects"]]

        def shown():
            return {e.get_attribute("data-name") for e in self.driver.find_elements(By.CSS_SELECTOR, "#scene-tree .node")}

        browser.wait_until(f"the scene tree to list {names}", lambda: set(names) <= shown())

        def game_shown():
            # The page draws itself anew twice a second: a node found may be gone by the click, so both are retried.
            detail = self.driver.find_element(By.ID, "object-detail").text
            if not detail.startswith("Game"):
                self.driver.find_element(By.CSS_SELECTOR, '#scene-tree .node[data-name="Game"]').click()
                return False
            return "Framework.ProcedureComponent" in detail and "m_EntranceProcedureTypeName" in detail \
                and '"ProcedureInit"' in detail

        browser.wait_until("the Game object's components and fields", game_shown)

    def packets(self, type_name, direction):
        rows = self.driver.find_elements(By.CSS_SELECTOR, f'#packets .packet[data-type="{type_name}"][data-dir="{direction}"]')
        return [int(r.get_attribute("data-seq")) for r in rows]

    def test_packet_list_fills_with_ptm_messages_while_turns_are_played(self):
        first = browser.wait_until("a ThrowDiceReq sent on the page",
                                   lambda: self.packets("ptm.ThrowDiceReq", "sent"))
        browser.wait_until("its ThrowDiceResp received", lambda: self.packets("ptm.ThrowDiceResp", "received"))
        # A later turn arrives on the same page, without reloading it.
        browser.wait_until("a later turn's ThrowDiceReq", lambda: max(self.packets("ptm.ThrowDiceReq", "sent")) > max(first))
        # The id-framed channel's, by command identifier.
        browser.wait_until("a HeartBeat received on the id-framed channel", lambda: self.driver.find_elements(
            By.CSS_SELECTOR, '#packets .packet[data-channel="ids"][data-type="ptm.HeartBeat"][data-dir="received"]'))
        def answer_text():
            opened = self.driver.find_elements(By.CSS_SELECTOR, '#packets .packet.open[data-type="ptm.ThrowDiceResp"] pre')
            if not opened:
                self.driver.find_element(By.CSS_SELECTOR, '#packets .packet[data-type="ptm.ThrowDiceResp"]').click()
                return False
            return "Steps:" in opened[0].text

        browser.wait_until("the decoded ThrowDiceResp text", answer_text)
        # The filter keeps only what matches, and everything once it is cleared.
        box = self.driver.find_element(By.ID, "packet-filter")
        box.send_keys("intoNode")
        browser.wait_until("only intoNode messages listed", lambda: {
            r.get_attribute("data-type") for r in self.driver.find_elements(By.CSS_SELECTOR, "#packets .packet")}
            == {"ptm.IntoNodeReq", "ptm.IntoNodeResp"})
        box.clear()
        box.send_keys(" ")  # an input event; a blank filter lists all
        browser.wait_until("every message listed again", lambda: self.packets("ptm.HeartBeat", "sent"))
        channels = self.driver.find_element(By.ID, "channels").text
        self.assertIn("game", channels)
        self.assertIn("Connected", channels)
        self.assertRegex(channels, r"127\.0\.0\.1:\d+")

    def run_in_console(self, code):
        before = len(self.driver.find_elements(By.CSS_SELECTOR, "#console-output > div"))
        box = self.driver.find_element(By.ID, "console-input")
        box.send_keys(code)
        box.send_keys(Keys.ENTER)

        def answer():
            lines = self.driver.find_elements(By.CSS_SELECTOR, "#console-output > div")
            # The echoed input, then the answer.
            return lines[-1] if len(lines) >= before + 2 else None

        return browser.wait_until(f"the console's answer to {code!r}", answer)

    def test_console_evaluates_in_the_running_client(self):
        for code, cls, expected in [
            ("Engine.Time.frameCount > 0", "out", "true"),
            ("GameEntry.Procedure.CurrentProcedure ~= nil, 6 * 7", "out", "true 42"),  # values tab-separated
            ('error("inspector boom")', "err", "inspector boom"),
            ("1 + 2", "out", "3"),  # an error before did not end the client
        ]:
            with self.subTest(code):
                line = self.run_in_console(code)
                self.assertEqual(line.get_attribute("class"), cls, line.text)
                if cls == "out":
                    self.assertEqual(" ".join(line.text.split()), expected)
                else:
                    self.assertIn(expected, line.text)

    def test_zz_screenshot(self):
        # Last (by name): the page as it looks mid-game, for a person to look at.
        browser.wait_until("a filled page", lambda: self.packets("ptm.ThrowDiceResp", "received"))
        self.assertEqual(self.driver.find_element(By.ID, "status").text, "live")
        self.driver.execute_script("window.scrollTo(0, 0)")
        browser.screenshot(self.driver, SCREENSHOT)
        self.assertGreater(os.path.getsize(SCREENSHOT), 10000)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
