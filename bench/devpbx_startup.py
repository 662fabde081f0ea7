#!/usr/bin/env python3
"""Start-up figures of corvane-devpbx on an empty data directory.

Prints, over several runs, the wall time from process start to its
"DEVPBX_READY" line, with the demo seed, without and with the SIP proxy, the
resident memory of devpbx once ready, and (with the proxy) how long after
start the bot extension is registered, read from /dev/state.
Usage: bench/devpbx_startup.py [BUILD_DIR] [RUNS]
The bot runs when corvane-sipcli is beside corvane-devpbx or named by
CORVANE_SIPCLI.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
binary = os.path.abspath(os.path.join(build, "bin", "corvane-devpbx"))


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def bot_registered(base_url):
    try:
        with urllib.request.urlopen(base_url + "/dev/state", timeout=2) as reply:
            bot = json.load(reply).get("bot")
            return None if bot is None else bool(bot.get("registered"))
    except OSError:
        return False


def one_run(extra):
    data = tempfile.mkdtemp(prefix="devpbx-bench-")
    args = [binary, "--data", data, "--seed", "demo", "--dev-controls", "--http-port", "0", "--pusher-port", "0",
            "--sip-ws-port", "0", "--sip-udp-port", "0"] + extra
    start = time.monotonic()
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    ready = bot = None
    for line in proc.stdout:
        if line.startswith("DEVPBX_READY "):
            ready = time.monotonic() - start
            info = json.loads(line[len("DEVPBX_READY "):])
            break
    rss = rss_kib(proc.pid) if ready is not None else 0
    if ready is not None and info.get("sip"):
        # Bounded wait: the bot registers within seconds or is not there.
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            state = bot_registered(info["base_url"])
            if state is None:
                break
            if state:
                bot = time.monotonic() - start
                break
            time.sleep(0.02)
    proc.terminate()
    proc.wait(timeout=15)
    shutil.rmtree(data, ignore_errors=True)
    return ready, rss, bot


for label, extra in (("no SIP", ["--no-sip"]), ("with Kamailio", [])):
    times, rss, bots = [], [], []
    for _ in range(runs):
        t, r, b = one_run(extra)
        if t is None:
            print(f"{label}: devpbx did not become ready")
            break
        times.append(t * 1000)
        rss.append(r)
        if b is not None:
            bots.append(b * 1000)
    if times:
        print(f"{label}: ready in median {statistics.median(times):.0f} ms "
              f"(min {min(times):.0f}, max {max(times):.0f}) over {len(times)} runs; "
              f"RSS {statistics.median(rss) / 1024:.1f} MiB")
    if bots:
        print(f"{label}: bot registered {statistics.median(bots):.0f} ms after start "
              f"(min {min(bots):.0f}, max {max(bots):.0f}) over {len(bots)} runs")
