#!/usr/bin/env python3
"""The Windows host under Wine, with the test engine that records every call
it receives (tests/host/windows/test_engine.c) and hostctl.exe driving the
window from outside.

Environment (set by CTest): CORVANE_WINE, CORVANE_WINDOWS_BIN_DIR,
CORVANE_WINE_DIR (the prefix fixture), CORVANE_XVFB_DIR (the X server
fixture); CORVANE_SCREENSHOT_DIR to save the window in light and dark."""

import json
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

WINE = os.environ.get("CORVANE_WINE", "")
BIN = os.environ.get("CORVANE_WINDOWS_BIN_DIR", "")
HOST = os.path.join(BIN, "corvane_desktop.exe")
HOSTCTL = os.path.join(BIN, "hostctl.exe")

WM_FONTCHANGE = 0x001D
PLUGIN_ORDER = ["network_status", "file_drop", "firebase_core", "secure_storage",
                "webrtc_media", "screen_info", "open_url", "window_manager"]
PRESENT_PLUGINS = ["network_status", "firebase_core", "secure_storage", "window_manager"]


def wine_env(extra=None):
    env = dict(os.environ)
    with open(os.path.join(os.environ["CORVANE_XVFB_DIR"], "display")) as f:
        env["DISPLAY"] = ":" + f.read().strip()
    env["WINEPREFIX"] = os.path.join(os.environ["CORVANE_WINE_DIR"], "prefix")
    env["WINEDEBUG"] = "-all"
    # The recording dwmapi.dll beside the host instead of Wine's own.
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;dwmapi=n,b"
    env.update(extra or {})
    return env


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def hostctl(*commands, timeout=60):
    result = subprocess.run([WINE, HOSTCTL, *map(str, commands)], env=wine_env(), capture_output=True,
                            timeout=timeout)
    if result.returncode != 0:
        raise AssertionError("hostctl %s failed: %s" % (" ".join(map(str, commands)),
                                                      result.stderr.decode(errors="replace")))
    return [json.loads(line) for line in result.stdout.decode().splitlines() if line.startswith("{")]


class Run:
    """One start of the host: the engine's record, hostctl's reports, the exit code."""

    def __init__(self, log, states, exit_code, stderr):
        self.log = log
        self.states = states
        self.exit_code = exit_code
        self.stderr = stderr

    def index(self, pattern, start=0):
        for i in range(start, len(self.log)):
            if re.fullmatch(pattern, self.log[i]):
                return i
        raise AssertionError("no line matching %r after line %d in:\n%s" % (pattern, start, "\n".join(self.log)))

    def matching(self, pattern):
        return [line for line in self.log if re.fullmatch(pattern, line)]


def run_host(script=(), dpi=96, theme="none", args=(), env=None, host=HOST, timeout=60):
    """Sets the display and theme, starts the host and runs `script` with
    hostctl against its window; returns once the host has exited."""
    work = tempfile.mkdtemp(prefix="corvane-wine-")
    try:
        log_path = os.path.join(work, "engine.log")
        hostctl("dpi", dpi, "theme", theme)
        extra = {"CORVANE_TEST_ENGINE_LOG": windows_path(log_path)}
        extra.update(env or {})
        process = subprocess.Popen([WINE, host, *args], env=wine_env(extra), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        states = []
        try:
            if script:
                states = hostctl(*script, timeout=timeout)
            out, err = process.communicate(timeout=timeout)
        except BaseException:
            process.kill()
            process.communicate()
            raise
        log = []
        if os.path.exists(log_path):
            with open(log_path, "rb") as f:
                log = f.read().decode("utf-8").splitlines()
        return Run(log, states, process.returncode, err.decode("utf-8", errors="replace"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def bmp_to_png(source, target):
    """hostctl saves 32-bit bottom-up bitmaps; the gallery keeps PNGs."""
    with open(source, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    rows = []
    for y in range(height - 1, -1, -1):
        row = data[offset + y * width * 4: offset + (y + 1) * width * 4]
        pixels = bytearray(b"\0")
        for x in range(width):
            b, g, r = row[x * 4: x * 4 + 3]
            pixels += bytes((r, g, b))
        rows.append(bytes(pixels))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    with open(target, "wb") as f:
        f.write(png)


class WindowCreation(unittest.TestCase):
    def test_origin_and_size_follow_the_display_scale(self):
        cases = [
            # dpi, (x, y, width, height) of the window in physical pixels
            (96, (10, 10, 1280, 720)),
            (144, (15, 15, 1920, 1080)),
        ]
        self.addCleanup(hostctl, "dpi", 96)
        for dpi, (x, y, width, height) in cases:
            with self.subTest(dpi=dpi):
                run = run_host(["wait-visible", 30000, "state", "close"], dpi=dpi)
                self.assertEqual(run.exit_code, 0, run.stderr)
                state = run.states[0]
                self.assertEqual((state["x"], state["y"], state["width"], state["height"]), (x, y, width, height))
                # The view was made for the client area and still fills it.
                client = (state["clientWidth"], state["clientHeight"])
                run.index(r"ViewControllerCreate %dx%d" % client)
                self.assertEqual((state["childX"], state["childY"], state["childWidth"], state["childHeight"]),
                                 (0, 0) + client)


class Lifecycle(unittest.TestCase):
    """One run: started with arguments, shown, resized, closed."""

    ARGS = ["--plain", "h\u00e9llo w\u00f6rld", "\u65e5\u672c\u8a9e"]

    @classmethod
    def setUpClass(cls):
        cls.started = run_host(["wait-visible", 30000, "state", "resize", 1000, 700, "state", "close"], args=cls.ARGS)

    def test_exits_0_after_close(self):
        self.assertEqual(self.started.exit_code, 0, self.started.stderr)

    def test_project_paths_and_arguments(self):
        run = self.started
        created = run.matching(r"EngineCreate .*")
        self.assertEqual(len(created), 1)
        data = re.escape(windows_path(BIN) + "\\data")
        self.assertRegex(created[0], r"EngineCreate assets=%s\\assets icu=%s\\icudtl\.dat app=%s\\app\.so argc=3"
                         % (data, data, data))
        # UTF-8, in order, the program path left out.
        self.assertEqual([line[4:] for line in run.matching(r"arg .*")], self.ARGS)

    def test_shown_only_after_the_first_frame(self):
        run = self.started
        frame = run.index(r"frame 1 parent_visible=0")
        shown = run.index(r"top WM_SHOWWINDOW wparam=1")
        self.assertLess(frame, shown)
        run.index(r"next-frame callback returned parent_visible=1", frame)
        # Set up before the redraw that produces the frame.
        self.assertLess(run.index(r"SetNextFrameCallback"), run.index(r"ForceRedraw"))
        self.assertTrue(run.states[0]["visible"])

    def test_view_follows_the_client_area(self):
        state = self.started.states[1]
        self.assertEqual((state["width"], state["height"]), (1000, 700))
        client = (state["clientWidth"], state["clientHeight"])
        self.assertEqual((state["childX"], state["childY"], state["childWidth"], state["childHeight"]), (0, 0) + client)
        self.started.index(r"view WM_SIZE %dx%d" % client, self.started.index(r"top WM_SIZE %dx%d" % client))

    def test_view_controller_destroyed_before_the_window(self):
        run = self.started
        closing = run.index(r"top WM_CLOSE wparam=0")
        destroying = run.index(r"top WM_DESTROY wparam=0", closing)
        controller = run.index(r"ViewControllerDestroy parent_exists=1", destroying)
        run.index(r"view WM_DESTROY", controller)
        run.index(r"EngineDestroy \(with its view controller\)", controller)
        self.assertEqual(len(run.matching(r"ViewControllerDestroy.*")), 1)

    def test_plugins_register_in_order_and_absent_ones_are_skipped(self):
        run = self.started
        registrars = [line.split()[1] for line in run.matching(r"registrar .*")]
        self.assertEqual(registrars, PRESENT_PLUGINS)
        # Each library plugin is handed the registrar just asked for.
        for name in ["network_status", "secure_storage", "window_manager"]:
            pointer = run.matching(r"registrar %s registrar=.*" % name)[0].split("=")[1]
            asked = run.index(r"registrar %s registrar=.*" % name)
            self.assertEqual(run.log[asked + 1], "plugin %s registered registrar=%s" % (name, pointer))
        for name in set(PLUGIN_ORDER) - set(PRESENT_PLUGINS):
            self.assertIn("Plugin %s is not present" % name, run.stderr)
        # Between the view's creation and its embedding in the window.
        self.assertLess(run.index(r"ViewControllerCreate .*"), run.index(r"registrar .*"))
        self.assertLess(run.index(r"plugin window_manager registered .*"), run.index(r"SetParentWindow"))


class TitleBarTheme(unittest.TestCase):
    def test_dark_mode_attribute_follows_apps_use_light_theme(self):
        cases = [
            # at start, changed to, values set (start..., after the change...)
            ("dark", "light", ["1"], ["0"]),
            ("light", "dark", ["0"], ["1"]),
            ("none", "none", [], []),
            ("dark", "none", ["1"], []),
        ]
        gallery = os.environ.get("CORVANE_SCREENSHOT_DIR")
        for start, changed, at_start, after_change in cases:
            with self.subTest(start=start, changed=changed):
                shots = []
                if gallery and changed != "none":
                    os.makedirs(gallery, exist_ok=True)
                    shots = [os.path.join(gallery, "windows-host-%s.bmp" % start)]
                    screenshot = ["sleep", 500, "screenshot", windows_path(shots[0])]
                else:
                    screenshot = []
                run = run_host(["wait-visible", 30000, *screenshot, "theme", changed, "colour-change", "close"],
                               theme=start)
                self.assertEqual(run.exit_code, 0, run.stderr)
                changes = run.index(r"top WM_DWMCOLORIZATIONCOLORCHANGED wparam=0")
                calls = [(i, line) for i, line in enumerate(run.log) if line.startswith("DwmSetWindowAttribute")]
                before = [re.search(r"value=(\d+)", line).group(1) for i, line in calls if i < changes]
                after = [re.search(r"value=(\d+)", line).group(1) for i, line in calls if i > changes]
                self.assertEqual(before, at_start)
                self.assertEqual(after, after_change)
                # The immersive dark-mode attribute, set while the window is
                # still hidden, before the engine starts.
                for _, line in calls:
                    self.assertIn("attribute=20 ", line)
                if at_start:
                    self.assertLess(run.index(r"DwmSetWindowAttribute .* visible=0"), run.index(r"EngineCreate .*"))
                for shot in shots:
                    bmp_to_png(shot, shot[:-4] + ".png")
                    os.remove(shot)


class Messages(unittest.TestCase):
    def test_engine_sees_top_level_messages_first(self):
        cases = [
            # the engine handles WM_FONTCHANGE itself, fonts reloaded by the host
            (False, 1),
            (True, 0),
        ]
        for engine_handles, reloads in cases:
            with self.subTest(engine_handles=engine_handles):
                env = {"CORVANE_TEST_ENGINE_HANDLE": str(WM_FONTCHANGE)} if engine_handles else {}
                run = run_host(["wait-visible", 30000, "font-change", "close"], env=env)
                self.assertEqual(run.exit_code, 0, run.stderr)
                run.index(r"top WM_FONTCHANGE wparam=0%s" % (" handled" if engine_handles else ""))
                self.assertEqual(len(run.matching(r"ReloadSystemFonts")), reloads)


class Failures(unittest.TestCase):
    def test_no_engine_or_view_exits_1_without_a_window(self):
        bare = tempfile.mkdtemp(prefix="corvane-bare-")
        try:
            shutil.copy(HOST, bare)
            cases = [
                # what fails, environment, host, what standard error says
                ("engine", {"CORVANE_TEST_ENGINE_FAIL": "engine"}, HOST, "test engine: refusing to start"),
                ("view", {"CORVANE_TEST_ENGINE_FAIL": "view"}, HOST, "test engine: no view"),
                ("application library", {}, os.path.join(bare, "corvane_desktop.exe"),
                 "cannot load the application library"),
            ]
            for what, env, host, message in cases:
                with self.subTest(failing=what):
                    # A message box would wait for a click: the run would time out.
                    run = run_host(env=env, host=host, timeout=30)
                    self.assertEqual(run.exit_code, 1, run.stderr)
                    self.assertIn(message, run.stderr)
                    self.assertEqual(run.matching(r"frame .*|top WM_SHOWWINDOW wparam=1"), [])
                    if what == "view":
                        # The half-made view controller is not left behind.
                        run.index(r"ViewControllerDestroy .*")
        finally:
            shutil.rmtree(bare, ignore_errors=True)


if __name__ == "__main__":
    missing = [name for name in ("CORVANE_WINE", "CORVANE_WINDOWS_BIN_DIR", "CORVANE_WINE_DIR", "CORVANE_XVFB_DIR")
               if not os.environ.get(name)]
    if missing:
        raise SystemExit("not set: " + ", ".join(missing))
    unittest.main(verbosity=2)
