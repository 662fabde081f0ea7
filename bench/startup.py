#!/usr/bin/env python3
"""Start-up figures of the desktop client under Xvfb.

Prints, over several runs: the wall time from process start to the first
rendered frame of the window, and the resident memory (RSS and PSS) 5 s after
start. Usage: bench/startup.py [BUILD_DIR] [RUNS]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
binary = os.path.abspath(os.path.join(build, "bin", "corvane_desktop"))


def memory_kib(pid):
    rss = pss = None
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
    except OSError:
        pass
    return rss, pss


def one_run(display):
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
               XDG_CONFIG_HOME=tempfile.mkdtemp(prefix="corvane-bench-"))
    start = time.monotonic()
    proc = subprocess.Popen([binary], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    first_frame = None
    for line in proc.stdout:
        if "First frame after" in line:
            first_frame = (time.monotonic() - start) * 1000
            break
    remaining = 5.0 - (time.monotonic() - start)
    if remaining > 0:
        time.sleep(remaining)
    rss, pss = memory_kib(proc.pid)
    proc.terminate()
    proc.wait(timeout=10)
    return first_frame, rss, pss


def main():
    xvfb = subprocess.Popen(["Xvfb", ":97", "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    try:
        results = [one_run(":97") for _ in range(runs)]
    finally:
        xvfb.terminate()
    frames = [r[0] for r in results if r[0] is not None]
    print(f"runs: {runs}")
    print(f"process start -> first frame (ms): median {statistics.median(frames):.0f}, "
          f"min {min(frames):.0f}, max {max(frames):.0f}")
    rss = [r[1] for r in results if r[1]]
    pss = [r[2] for r in results if r[2]]
    print(f"RSS 5 s after start (MiB): median {statistics.median(rss) / 1024:.1f}")
    if pss:
        print(f"PSS 5 s after start (MiB): median {statistics.median(pss) / 1024:.1f}")


if __name__ == "__main__":
    main()
