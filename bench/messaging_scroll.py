#!/usr/bin/env python3
"""Scroll figures of the messaging lists, offscreen.

Runs messaging_scroll_client several times for each list -- the timeline over a
conversation of 10,000 messages (one in nine with a picture) and the messages
list over 1,000 conversations -- and prints, per run and over all runs: the
time to the first frame showing rows, and the worst, 99th-percentile and
median frame while the list scrolls from top to bottom (each frame: the list's
delegate work plus one synchronous render). Targets on this machine: first
frame <= 100 ms, no frame over 16 ms.

Usage: bench/messaging_scroll.py [BUILD_DIR] [RUNS] [STEP_PX]
"""
import os
import statistics
import subprocess
import sys

build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
step = sys.argv[3] if len(sys.argv) > 3 else "24"
binary = os.path.abspath(os.path.join(build, "tests", "app", "features", "messaging_screens", "messaging_scroll_client"))

env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_QUICK_BACKEND=os.environ.get("QT_QUICK_BACKEND", "software"))
for mode, title in (("timeline", "timeline, 10,000 messages"), ("conversations", "messages list, 1,000 conversations")):
    figures = {"first_frame_ms": [], "worst_frame_ms": [], "p99_frame_ms": [], "median_frame_ms": []}
    print(f"== {title}")
    for run in range(runs):
        out = subprocess.run([binary, mode, step], capture_output=True, text=True, env=env, timeout=600)
        if out.returncode != 0:
            print(f"{mode} run {run + 1} failed ({out.returncode}): {out.stderr.strip()[-400:]}")
            break
        line = out.stdout.strip().splitlines()[-1]
        print(f"run {run + 1}: {line}")
        words = line.split()
        values = dict(zip(words[0::2], words[1::2]))
        for key in figures:
            figures[key].append(float(values[key]))
    if not figures["first_frame_ms"]:
        continue
    print(f"backend {env['QT_QUICK_BACKEND']}, step {step} px, {runs} runs")
    for key, values in figures.items():
        print(f"{key}: median {statistics.median(values):.2f}  worst {max(values):.2f}")
