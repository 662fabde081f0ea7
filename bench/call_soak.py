#!/usr/bin/env python3
"""Soak: many sequential calls through devpbx's Kamailio, with real media, and
what the long-lived agents keep afterwards.

A long-lived corvane-sipcli (extension 1002) calls
devpbx's bot (1999, itself a long-lived corvane-sipcli) N times in a row. Each
call is placed, confirmed, carries audio both ways for --call-ms (checked from
the caller's inbound RTP statistics), and is hung up, alternately by the
caller and by the bot (/dev/bot/hangup), so both BYE directions are soaked.

For both long-lived processes it prints RSS (MiB), open file descriptors and
threads after a warm-up of --warmup calls and at the end, and the difference.
Targets: every call set up and ended; RSS growth after the warm-up of at most
5 MiB; descriptors and threads back to
their warm-up values.

With --client the long-lived caller is the real client instead (Alice, 1001):
its container, views and window offscreen, calls placed and hung up through
its call controller (tests/app/e2e/call_soak_client); default 100 calls, RSS
target 10 MiB.

Usage: bench/call_soak.py [--build DIR] [--client] [--calls N] [--warmup N] [--call-ms MS]
Needs Kamailio (kamailio, kamailio-websocket-modules) and a build with the
media engine. ICE stays on 127.0.0.1.
"""
import argparse
import json
import os
import queue
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
BOT = "1999"


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=os.path.join(ROOT, "build"))
    p.add_argument("--client", action="store_true", help="the real client calls, through its call controller")
    p.add_argument("--calls", type=int, default=None, help="default 200, or 100 with --client")
    p.add_argument("--warmup", type=int, default=10)
    p.add_argument("--call-ms", type=int, default=800)
    p.add_argument("--timeout", type=float, default=20.0, help="seconds one call step may take")
    args = p.parse_args()
    if args.calls is None:
        args.calls = 100 if args.client else 200
    return args


# ---- process figures ---------------------------------------------------------

def figures(pid):
    """(RSS MiB, open fds, threads) of a live process."""
    rss = threads = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1]) / 1024.0
            elif line.startswith("Threads:"):
                threads = int(line.split()[1])
    fds = len(os.listdir(f"/proc/{pid}/fd"))
    return rss, fds, threads


# ---- devpbx -------------------------------------------------------------------

class DevPbx:
    def __init__(self, build):
        self.tmp = tempfile.mkdtemp(prefix="corvane-soak-")
        exe = os.path.join(build, "bin", "corvane-devpbx")
        self.proc = subprocess.Popen(
            [exe, "--db", ":memory:", "--seed", "demo", "--dev-controls", "--http-port", "0", "--pusher-port", "0",
             "--sip-ws-port", "0", "--sip-udp-port", "0", "--data", self.tmp],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        deadline = time.time() + 30
        self.ready = None
        while time.time() < deadline:
            line = self.proc.stdout.readline()
            if not line:
                break
            if line.startswith("DEVPBX_READY "):
                self.ready = json.loads(line.split(" ", 1)[1])
                break
        if not self.ready or not self.ready.get("sip"):
            self.stop()
            sys.exit("devpbx did not start with SIP (is Kamailio installed?)")
        threading.Thread(target=lambda: [None for _ in self.proc.stdout], daemon=True).start()
        self.base = self.ready["base_url"]
        self.ws = f"ws://127.0.0.1:{self.ready['sip_ws_port']}"

    def request(self, method, path, body=None, token=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method)
        req.add_header("Content-Type", "application/json")
        req.add_header("Accept", "application/json")
        if token:
            req.add_header("Authorization", "Bearer " + token)
        with urllib.request.urlopen(req, timeout=10) as r:
            return json.loads(r.read() or b"{}")

    def login(self, email, password="corvane-demo"):
        return self.request("POST", "/api/v1/mobile/auth/login",
                            {"email": email, "password": password, "device_name": "Corvane soak"})["token"]

    def bot(self):
        return self.request("GET", "/dev/state")["bot"]

    def wait_bot(self):
        deadline = time.time() + 30
        while time.time() < deadline:
            b = self.bot()
            if b and b.get("registered"):
                return b
            time.sleep(0.2)
        sys.exit("the bot did not register")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                self.proc.kill()


# ---- the long-lived agent ------------------------------------------------------

class Agent:
    """A long-lived caller speaking corvane-sipcli's line protocol."""

    def __init__(self, command, env=None):
        self.proc = subprocess.Popen(
            command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            env=dict(os.environ, **(env or {})))
        self.events = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            try:
                self.events.put(json.loads(line))
            except ValueError:
                pass
        self.events.put(None)

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def wait(self, pred, timeout):
        deadline = time.time() + timeout
        while True:
            left = deadline - time.time()
            if left <= 0:
                return None
            try:
                e = self.events.get(timeout=left)
            except queue.Empty:
                return None
            if e is None:
                return None
            if pred(e):
                return e

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.send("quit")
                self.proc.wait(5)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.proc.kill()


def is_call(e, *types):
    return e.get("event") == "call" and e.get("type") in types


def inbound_packets(stats):
    for r in stats.get("reports", []):
        if r.get("type") == "inbound-rtp":
            return int(r.get("packetsReceived", 0))
    return 0


def start_caller(args, pbx):
    """The long-lived caller and its name in the figures."""
    if args.client:
        exe = os.path.join(args.build, "tests", "app", "e2e", "call_soak_client")
        if not os.path.exists(exe):
            sys.exit(f"{exe} is missing: build the call_soak_client target")
        env = {"QT_QPA_PLATFORM": "offscreen", "CORVANE_MEDIA_TEST_MODE": "1", "CORVANE_ICE_ADDRESSES": "127.0.0.1"}
        return Agent([exe, pbx.base, "alice@northwind.test", "corvane-demo"], env), "client (1001)"
    token = pbx.login("ben@northwind.test")
    cfg = pbx.request("GET", "/api/v1/mobile/telephony/config", token=token)
    password = cfg["sip_config"]["sip"]["password"]
    command = [os.path.join(args.build, "bin", "corvane-sipcli"), "--ws", pbx.ws, "--user", "1002", "--test-tone",
               "--ice-address", "127.0.0.1"]
    return Agent(command, {"CORVANE_SIP_PASSWORD": password}), "agent (corvane-sipcli 1002)"


def soak(args, pbx):
    bot_pid = pbx.wait_bot()["pid"]
    agent, name = start_caller(args, pbx)
    if not agent.wait(lambda e: e.get("event") == "registered", 30):
        agent.stop()
        sys.exit(f"the {name} did not register")

    counts = {"set up": 0, "ended": 0, "failed": 0, "with audio": 0}
    procs = {name: agent.proc.pid, "bot (corvane-sipcli 1999)": bot_pid}
    warm = {}
    started = time.time()
    for i in range(1, args.calls + 1):
        agent.send("call " + BOT)
        e = agent.wait(lambda e: is_call(e, "confirmed", "failed", "ended"), args.timeout)
        if not e or e["type"] != "confirmed":
            counts["failed"] += 1
            print(f"call {i}: not confirmed ({e and e.get('cause')})", flush=True)
            if e is None:
                agent.send("hangup all")
                agent.wait(lambda e: is_call(e, "ended", "failed"), args.timeout)
            continue
        counts["set up"] += 1
        time.sleep(args.call_ms / 1000.0)
        agent.send("stats")
        s = agent.wait(lambda e: e.get("event") == "stats", args.timeout)
        if s and inbound_packets(s) > 0:
            counts["with audio"] += 1
        # Both BYE directions: odd calls end from our side, even ones from the bot's.
        if i % 2:
            agent.send("hangup")
        else:
            pbx.request("POST", "/dev/bot/hangup")
        e = agent.wait(lambda e: is_call(e, "ended", "failed"), args.timeout)
        if e and e["type"] == "ended":
            counts["ended"] += 1
        else:
            counts["failed"] += 1
            print(f"call {i}: did not end cleanly", flush=True)
        if i == args.warmup or i == args.calls or i % 50 == 0:
            # Let the last call's teardown settle before reading the figures.
            time.sleep(1.0)
            now = {name: figures(pid) for name, pid in procs.items()}
            if i == args.warmup:
                warm = now
            print(f"after call {i}: " + "; ".join(
                f"{n}: RSS {f[0]:.1f} MiB, fds {f[1]}, threads {f[2]}" for n, f in now.items()), flush=True)
    end = {name: figures(pid) for name, pid in procs.items()}
    agent.stop()
    return counts, procs, warm, end, time.time() - started


def main():
    args = parse_args()
    pbx = DevPbx(args.build)
    try:
        counts, procs, warm, end, seconds = soak(args, pbx)
    finally:
        pbx.stop()
    print()
    print(f"{args.calls} calls in {seconds:.0f} s, warm-up {args.warmup}, {args.call_ms} ms of audio each")
    print("calls: " + ", ".join(f"{k} {v}" for k, v in counts.items()))
    for name in procs:
        limit = 10.0 if name.startswith("client") else 5.0
        if name not in warm or name not in end:
            continue
        w, e = warm[name], end[name]
        print(f"{name}: RSS {w[0]:.1f} -> {e[0]:.1f} MiB ({e[0] - w[0]:+.1f}, limit +{limit:.0f}); "
              f"fds {w[1]} -> {e[1]}; threads {w[2]} -> {e[2]}")


if __name__ == "__main__":
    main()
