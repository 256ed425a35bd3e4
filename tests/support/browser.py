"""Headless Chromium for the suite's page tests, and the waits they share.

A page test starts the program itself, reads the address it prints, and
drives the page here; every wait has a deadline and fails naming what it
waited for.
"""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

CHROMEDRIVER = shutil.which("chromedriver") or "/usr/bin/chromedriver"
CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"


class PageTestFailure(AssertionError):
    pass


def headless_chromium(width=1280, height=900):
    """A headless Chromium with a profile of its own, removed on quit()."""
    profile = tempfile.mkdtemp(prefix="bc_chromium_")
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--no-first-run", "--disable-extensions", "--disable-background-networking",
                f"--window-size={width},{height}", f"--user-data-dir={profile}"):
        options.add_argument(arg)
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    quit_driver = driver.quit

    def quit_and_clean():
        try:
            quit_driver()
        finally:
            shutil.rmtree(profile, ignore_errors=True)

    driver.quit = quit_and_clean
    return driver


def wait_until(what, condition, timeout=20.0, interval=0.1):
    """Polls condition() until it returns a true value, which is returned."""
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = condition()
            if value:
                return value
        except Exception as e:  # the page may not be there yet
            last_error = e
        time.sleep(interval)
    detail = f" (last error: {last_error})" if last_error else ""
    raise PageTestFailure(f"timed out after {timeout:g} s waiting for {what}{detail}")


class Program:
    """The program run in the background, its output collected line by line.

    With own_group, the program and every process it starts (the demo's
    players) are a process group of their own, which stop() ends as a whole.
    """

    def __init__(self, args, cwd=None, env=None, own_group=False):
        self.lines = []
        self._lock = threading.Lock()
        self._own_group = own_group
        self.process = subprocess.Popen(args, cwd=cwd, env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, bufsize=1,
                                        start_new_session=own_group)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stdout:
            with self._lock:
                self.lines.append(line.rstrip("\n"))

    def output(self):
        with self._lock:
            return "\n".join(self.lines)

    def wait_for_line(self, pattern, timeout=30.0):
        """The first match of the regular expression in the output so far."""
        regex = re.compile(pattern)

        def found():
            if self.process.poll() is not None and not regex.search(self.output()):
                raise PageTestFailure(f"the program ended (status {self.process.returncode}) "
                                      f"before printing /{pattern}/:\n{self.output()}")
            return regex.search(self.output())

        try:
            return wait_until(f"a line matching /{pattern}/", found, timeout)
        except PageTestFailure as e:
            raise PageTestFailure(f"{e}\noutput so far:\n{self.output()}") from None

    def _signal(self, sig):
        if self._own_group:
            try:
                os.killpg(self.process.pid, sig)  # the group this object started, by its id
            except ProcessLookupError:
                pass
        else:
            self.process.send_signal(sig)

    def stop(self, timeout=10.0):
        if self.process.poll() is None or self._own_group:
            self._signal(signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self._signal(signal.SIGKILL)
                self.process.wait()
        self._reader.join(timeout)
        self.process.stdout.close()
        return self.process.returncode


def screenshot(driver, path):
    """Saves a PNG of the page; the folder is made if need be."""
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    driver.save_screenshot(path)
