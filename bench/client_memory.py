#!/usr/bin/env python3
"""Memory of the signed-in client, step by step, against devpbx.

The real client (its container, views and window: tests/app/e2e/call_soak_client)
runs under Xvfb on the xcb platform as a user runs it, signs in as Alice
against a devpbx of its own (demo seed, Kamailio and the bot 1999), opens
every section once through the rail, dials the bot on the dialer and presses
Call, and hangs up. After each step has settled it prints the process's PSS
(and RSS) from /proc/<pid>/smaps_rollup:
  - idle after sign-in (registered, phone section);
  - after each section opened;
  - in a call with the bot (confirmed, audio flowing);
  - after hang-up.
Medians over --runs fresh clients. Targets: <= 120 MiB PSS idle with every
section opened; a call adds <= 30 MiB PSS.

--detail prints, for the last run, where the PSS of the state with every
section opened goes (the largest mappings, grouped by file; anonymous memory
as one line).

--shots DIR saves, for the first run, what the window shows at each step.

Usage: bench/client_memory.py [--build DIR] [--runs N] [--settle S] [--offscreen] [--detail] [--shots DIR]
Needs Kamailio and a build with the media engine.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from call_soak import ROOT, Agent, DevPbx, is_call  # noqa: E402

SECTIONS = ["messages", "contacts", "recents", "voicemail", "settings", "phone"]
BOT = "1999"


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=os.path.join(ROOT, "build"))
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--settle", type=float, default=3.0, help="seconds to wait after each step before reading")
    p.add_argument("--offscreen", action="store_true", help="the offscreen platform instead of xcb under Xvfb")
    p.add_argument("--detail", action="store_true", help="where the memory goes, for the last run")
    p.add_argument("--shots", help="a directory for screenshots of each step (first run)")
    return p.parse_args()


def rollup(pid):
    """{'Pss': KiB, 'Rss': KiB, 'Pss_Anon': KiB, ...} of a live process."""
    out = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                out[parts[0][:-1]] = int(parts[1])
    return out


def detail(pid, top=25):
    """PSS by mapping, grouped by path ('[anon]' and '[heap]' as they are)."""
    groups = {}
    name = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            if not parts[0].endswith(":"):
                # A mapping's header: address perms offset dev inode [path]
                name = parts[5] if len(parts) >= 6 else "[anon]"
                if name.startswith("/memfd:") or name.startswith("/dev/shm"):
                    name = "[shm] " + name
            elif parts[0] == "Pss:":
                groups[name] = groups.get(name, 0) + int(parts[1])
    rows = sorted(groups.items(), key=lambda kv: -kv[1])[:top]
    return rows


class Xvfb:
    def __init__(self):
        self.display = None
        for n in range(90, 130):
            if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
                self.display = f":{n}"
                break
        self.proc = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1400x900x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while time.time() < deadline and not os.path.exists(f"/tmp/.X11-unix/X{self.display[1:]}"):
            time.sleep(0.05)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


def client_env(args, display):
    env = {"CORVANE_MEDIA_TEST_MODE": "1", "CORVANE_ICE_ADDRESSES": "127.0.0.1"}
    if args.offscreen:
        env["QT_QPA_PLATFORM"] = "offscreen"
    else:
        env.update({"QT_QPA_PLATFORM": "xcb", "DISPLAY": display})
    return env


def start_client(args, pbx, display):
    exe = os.path.join(args.build, "tests", "app", "e2e", "call_soak_client")
    if not os.path.exists(exe):
        sys.exit(f"{exe} is missing: build the call_soak_client target")
    agent = Agent([exe, pbx.base, "alice@northwind.test", "corvane-demo"], client_env(args, display))
    if not agent.wait(lambda e: e.get("event") == "registered", 30):
        agent.stop()
        raise RuntimeError("the client did not register")
    return agent


def one_run(args, pbx, display, want_detail, shots):
    """The figures of one fresh client: {step: rollup}."""
    agent = start_client(args, pbx, display)
    pid = agent.proc.pid
    steps = {}
    where = None

    def shot(name):
        if shots:
            agent.send("shot " + os.path.join(shots, name + ".png"))
            agent.wait(lambda e: e.get("event") == "shot", 10)
    try:
        time.sleep(args.settle)
        steps["idle after sign-in"] = rollup(pid)
        for section in SECTIONS:
            agent.send("open " + section)
            e = agent.wait(lambda e: e.get("event") == "opened", 30)
            if not e or not e.get("ok"):
                raise RuntimeError(f"the {section} section did not open")
            time.sleep(args.settle / 2)
            steps[f"after {section} opened"] = rollup(pid)
            shot(section)
        time.sleep(args.settle / 2)
        steps["idle, every section opened"] = rollup(pid)
        if want_detail:
            where = detail(pid)

        agent.send("dial " + BOT)
        e = agent.wait(lambda e: is_call(e, "confirmed", "failed", "ended"), 20)
        if not e or e["type"] != "confirmed":
            raise RuntimeError(f"the call was not confirmed ({e and e.get('cause')})")
        time.sleep(args.settle)
        steps["in a call"] = rollup(pid)
        shot("call")
        agent.send("hangup")
        if not agent.wait(lambda e: is_call(e, "ended", "failed"), 20):
            raise RuntimeError("the call did not end")
        time.sleep(args.settle)
        steps["after hang-up"] = rollup(pid)
    finally:
        agent.stop()
    return steps, where


def main():
    args = parse_args()
    args.build = os.path.abspath(args.build)
    pbx = DevPbx(args.build)
    xvfb = None if args.offscreen else Xvfb()
    runs = []
    where = None
    try:
        pbx.wait_bot()
        for i in range(args.runs):
            if args.shots:
                os.makedirs(args.shots, exist_ok=True)
            steps, w = one_run(args, pbx, xvfb and xvfb.display, args.detail and i == args.runs - 1,
                               args.shots if i == 0 else None)
            where = w or where
            runs.append(steps)
            print(f"run {i + 1}: " + "; ".join(f"{k} {v['Pss'] / 1024:.1f}" for k, v in steps.items()), flush=True)
    finally:
        if xvfb:
            xvfb.stop()
        pbx.stop()

    def med(step, key="Pss"):
        return statistics.median(r[step].get(key, 0) for r in runs) / 1024.0

    print()
    print(f"platform {'offscreen' if args.offscreen else 'xcb under Xvfb'}; {args.runs} runs; medians (MiB)")
    print(f"{'step':<30} {'PSS':>7} {'RSS':>7} {'PSS anon':>9} {'PSS file':>9} {'PSS shmem':>9}")
    for step in runs[0]:
        print(f"{step:<30} {med(step):7.1f} {med(step, 'Rss'):7.1f} {med(step, 'Pss_Anon'):9.1f} "
              f"{med(step, 'Pss_File'):9.1f} {med(step, 'Pss_Shmem'):9.1f}")
    opened = med("idle, every section opened")
    call_adds = statistics.median(
        (r["in a call"]["Pss"] - r["idle, every section opened"]["Pss"]) / 1024.0 for r in runs)
    print()
    print(f"idle with every section opened: {opened:.1f} MiB PSS (target <= 120)")
    print(f"a call adds: {call_adds:.1f} MiB PSS (target <= 30)")
    if where:
        print()
        print("PSS with every section opened, largest mappings of the last run (MiB):")
        for name, kib in where:
            print(f"  {kib / 1024:7.1f}  {name}")


if __name__ == "__main__":
    main()
