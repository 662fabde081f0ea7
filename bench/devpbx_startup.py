#!/usr/bin/env python3
"""Start-up figures of corvane-devpbx on an empty data directory.

Prints, over several runs, the wall time from process start to its
"DEVPBX_READY" line, with the demo seed, without and with the SIP proxy, and
the resident memory of devpbx once ready.
Usage: bench/devpbx_startup.py [BUILD_DIR] [RUNS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
binary = os.path.abspath(os.path.join(build, "bin", "corvane-devpbx"))


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def one_run(extra):
    data = tempfile.mkdtemp(prefix="devpbx-bench-")
    args = [binary, "--data", data, "--seed", "demo", "--http-port", "0", "--pusher-port", "0",
            "--sip-ws-port", "0", "--sip-udp-port", "0"] + extra
    start = time.monotonic()
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    ready = None
    for line in proc.stdout:
        if line.startswith("DEVPBX_READY "):
            ready = time.monotonic() - start
            break
    rss = rss_kib(proc.pid) if ready is not None else 0
    proc.terminate()
    proc.wait(timeout=15)
    shutil.rmtree(data, ignore_errors=True)
    return ready, rss


for label, extra in (("no SIP", ["--no-sip"]), ("with Kamailio", [])):
    times, rss = [], []
    for _ in range(runs):
        t, r = one_run(extra)
        if t is None:
            print(f"{label}: devpbx did not become ready")
            break
        times.append(t * 1000)
        rss.append(r)
    if times:
        print(f"{label}: ready in median {statistics.median(times):.0f} ms "
              f"(min {min(times):.0f}, max {max(times):.0f}) over {len(times)} runs; "
              f"RSS {statistics.median(rss) / 1024:.1f} MiB")
