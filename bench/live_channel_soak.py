#!/usr/bin/env python3
"""Soak: the live messaging channel through outages of devpbx's live server.

The client's messaging state holders (no views) run against a devpbx of their
own while devpbx injects --messages inbound messages into six conversations
of Alice's first number, one of them open on screen, and the live server goes
away --drops times at random moments: all its sockets dropped, or the server
stopped for 0.1-1.5 s and started again. At the end the open conversation must
hold every message sent to it exactly once and nothing else, and every row of
the list the server's newest message and unread count.

Prints the figures (drops, messages, duplicates, missing, time) and exits 1
when anything is off. Takes a few minutes with the defaults (100 drops, 1,000
messages).

Usage: bench/live_channel_soak.py [--build DIR] [--drops N] [--messages N] [--seed N]
"""
import argparse
import json
import os
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=os.path.join(ROOT, "build"))
    p.add_argument("--drops", type=int, default=100)
    p.add_argument("--messages", type=int, default=1000)
    p.add_argument("--seed", type=int, default=1)
    args = p.parse_args()

    exe = os.path.join(args.build, "tests", "app", "features", "messaging", "live_channel_soak")
    devpbx = os.path.join(args.build, "bin", "corvane-devpbx")
    for path, target in ((exe, "live_channel_soak"), (devpbx, "corvane-devpbx")):
        if not os.path.exists(path):
            sys.exit(f"{path} is missing: build the {target} target")
    # The client's and devpbx's logs only when something is off.
    env = dict(os.environ, CORVANE_DEVPBX=devpbx, QT_QPA_PLATFORM="offscreen", QT_LOGGING_RULES="*.debug=false;*.info=false")
    done = subprocess.run([exe, "--drops", str(args.drops), "--messages", str(args.messages), "--seed", str(args.seed)],
                          env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    lines = [line for line in done.stdout.splitlines() if line.startswith("{")]
    if not lines:
        sys.stderr.write(done.stderr[-5000:])
        sys.exit(f"the soak printed no figures (exit {done.returncode})")
    f = json.loads(lines[-1])
    print(f"drops                {f['drops']} ({f['socket_drops']} socket drops, {f['server_restarts']} server restarts)")
    print(f"reconnects seen      {f['reconnects_seen']}")
    print(f"messages             {f['messages']} ({f['messages_to_open_conversation']} to the open conversation)")
    print(f"duplicates           {f['duplicates']}")
    print(f"missing              {f['missing']}")
    print(f"wrong conversation   {f['in_wrong_conversation']}")
    print(f"previews off         {f['preview_mismatches']}")
    print(f"unread counts off    {f['unread_mismatches']}")
    print(f"rows listed twice    {f['rows_listed_twice']}")
    print(f"time                 {f['seconds']:.1f} s")
    print("result               " + ("ok" if f["ok"] else "FAILED"))
    if not f["ok"]:
        sys.stderr.write(done.stderr[-5000:])
    sys.exit(0 if f["ok"] and done.returncode == 0 else 1)


if __name__ == "__main__":
    main()
