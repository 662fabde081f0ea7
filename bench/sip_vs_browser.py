#!/usr/bin/env python3
"""Call figures of corvane-sipcli against a browser softphone (JsSIP in headless
Chromium), in the same run, on loopback through a Kamailio of our own.

Each run makes one call from corvane-sipcli and one from the browser to the
same far end (a corvane-sipcli that answers at once and sends a tone), and
measures on the caller:
  - INVITE sent -> confirmed (ms): the agent's own "INVITE out" mark (sipcli's
    local stream event, JsSIP's "sending") to its "confirmed" event;
  - confirmed -> first inbound audio packet (ms): the first RTP packet on the
    loopback interface addressed to the caller's selected ICE port, timed by
    the kernel (a packet socket on lo), minus the confirmed time;
  - CPU of one core (%) over the first 30 s of the call (utime+stime of the
    agent's processes; for the browser every Chromium process, not the Node.js
    driver);
  - PSS (MiB) at mid-call from /proc/<pid>/smaps_rollup, summed the same way.
Also shown: call command -> INVITE sent (offer creation and ICE gathering).

The whole run happens in a private network namespace with only loopback when
one can be made (it says so when not); ICE stays on 127.0.0.1 either way.

Usage: bench/sip_vs_browser.py [--build DIR] [--runs N] [--call-seconds S]
Needs root (or user namespaces) for the namespace and the packet socket, the
Debian chromium package, and npm for the first install of the browser peer.
"""
import argparse
import datetime
import json
import os
import queue
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
INTEROP = os.path.join(ROOT, "tests", "interop")
USERS = {"alice": "alice-secret", "bob": "bob-secret", "dave": "dave-secret"}


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=os.path.join(ROOT, "build"))
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--call-seconds", type=int, default=30)
    return p.parse_args()


# ---- isolation -------------------------------------------------------------

def enter_namespace(args):
    """Re-runs this script in a private network namespace; returns if inside or impossible."""
    if os.environ.get("CORVANE_BENCH_NETNS"):
        if os.environ["CORVANE_BENCH_NETNS"] == "private":
            subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return os.environ["CORVANE_BENCH_NETNS"]
    env = dict(os.environ)
    for flags in ("-n", "-rn"):
        if subprocess.run(["unshare", flags, "true"], capture_output=True).returncode == 0:
            env["CORVANE_BENCH_NETNS"] = "private"
            os.execvpe("unshare", ["unshare", flags, "--", sys.executable, os.path.abspath(__file__)] + sys.argv[1:], env)
    os.environ["CORVANE_BENCH_NETNS"] = "host"
    print("NOTE: no network namespace could be made; running on the host network, ICE on 127.0.0.1 only")
    return "host"


# ---- processes and JSON lines ----------------------------------------------

class Agent:
    """A softphone process printing JSON lines; lines go to a queue with their arrival time."""

    def __init__(self, kind, user, args, ws_url):
        self.kind = kind
        self.user = user
        self.lines = []
        self.cond = threading.Condition()
        env = dict(os.environ, CORVANE_SIP_PASSWORD=USERS[user])
        common = ["--ws", ws_url, "--user", user, "--ice-address", "127.0.0.1"]
        if kind == "sipcli":
            cmd = [os.path.join(args.build, "bin", "corvane-sipcli")] + common + ["--test-tone"]
        else:
            cmd = ["node", os.path.join(INTEROP, "browser_phone.js"), "--modules", args.modules] + common
        if user == "dave":
            cmd += ["--auto-answer", "0"]
        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, env=env)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            try:
                obj = json.loads(raw)
            except ValueError:
                continue
            with self.cond:
                self.lines.append(obj)
                self.cond.notify_all()

    def send(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()

    def wait(self, pred, timeout, start=0):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for obj in self.lines[start:]:
                    if pred(obj):
                        return obj
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)

    def wait_call(self, type_, timeout, start=0):
        return self.wait(lambda o: o.get("event") == "call" and o.get("type") == type_, timeout, start)

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.send("quit")
            except OSError:
                pass
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def pids(self):
        """The softphone's processes: sipcli itself; for the browser every descendant of the driver."""
        if self.kind == "sipcli":
            return [self.proc.pid]
        children = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                    children.setdefault(ppid, []).append(int(entry))
                except (OSError, IndexError, ValueError):
                    pass
        out, todo = [], list(children.get(self.proc.pid, []))
        while todo:
            pid = todo.pop()
            out.append(pid)
            todo.extend(children.get(pid, []))
        return out


def event_time(obj):
    """Wall-clock seconds of an agent's line: sipcli's ISO "time" or the page's "t" (ms)."""
    if "t" in obj:
        return obj["t"] / 1000.0
    return datetime.datetime.strptime(obj["time"], "%Y-%m-%dT%H:%M:%S.%fZ").replace(
        tzinfo=datetime.timezone.utc).timestamp()


def local_port(obj):
    """The caller's selected local ICE port from a stats line."""
    if "localPort" in obj:
        return obj["localPort"]
    reports = {r.get("id"): r for r in obj.get("reports", [])}
    for r in reports.values():
        if r.get("type") == "candidate-pair" and r.get("selected"):
            return reports.get(r.get("localCandidateId"), {}).get("port")
    return None


# ---- measurements ------------------------------------------------------------

class RtpSniffer:
    """First RTP packet per destination UDP port on lo, with kernel timestamps."""

    SO_TIMESTAMPNS = 35

    def __init__(self):
        self.first = {}
        self.lock = threading.Lock()
        self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0003))
        self.sock.bind(("lo", 0))
        self.sock.setsockopt(socket.SOL_SOCKET, self.SO_TIMESTAMPNS, 1)
        self.sock.settimeout(0.5)
        self.running = True
        threading.Thread(target=self._run, daemon=True).start()

    def _run(self):
        while self.running:
            try:
                data, anc, _flags, addr = self.sock.recvmsg(2048, socket.CMSG_SPACE(16))
            except socket.timeout:
                continue
            except OSError:
                return
            if addr[2] != socket.PACKET_HOST or len(data) < 14 + 20 + 8 + 2:
                continue
            if data[12:14] != b"\x08\x00":
                continue
            ihl = (data[14] & 0x0F) * 4
            if data[14 + 9] != 17:
                continue
            udp = 14 + ihl
            dport = struct.unpack("!H", data[udp + 2:udp + 4])[0]
            payload = data[udp + 8:udp + 10]
            # RTP/RTCP (RFC 7983: first byte 128-191); RTCP types 192-223 excluded.
            if len(payload) < 2 or not 128 <= payload[0] <= 191 or 192 <= payload[1] <= 223:
                continue
            stamp = time.time()
            for level, kind, value in anc:
                if level == socket.SOL_SOCKET and kind == self.SO_TIMESTAMPNS:
                    sec, nsec = struct.unpack("qq", value[:16])
                    stamp = sec + nsec / 1e9
            with self.lock:
                self.first.setdefault(dport, stamp)

    def first_to(self, port):
        with self.lock:
            return self.first.get(port)


def cpu_ticks(pids):
    out = {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            out[pid] = int(fields[11]) + int(fields[12])  # utime + stime
        except (OSError, IndexError, ValueError):
            pass
    return out


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except OSError:
            pass
    return total


def one_call(kind, args, ws_url, sniffer):
    """One call from a fresh agent of this kind to dave; returns the figures or raises."""
    user = "alice" if kind == "sipcli" else "bob"
    agent = Agent(kind, user, args, ws_url)
    try:
        if not agent.wait(lambda o: o.get("event") == "registered", 90):
            raise RuntimeError(f"{kind} did not register")
        time.sleep(1.0)  # let start-up work settle before the call
        mark = len(agent.lines)
        agent.send("call dave")
        called = time.time()
        sent_type = "stream" if kind == "sipcli" else "sending"
        sent = agent.wait(lambda o: o.get("event") == "call" and o.get("type") == sent_type
                          and o.get("originator") == "local", 20, mark)
        confirmed = agent.wait_call("confirmed", 20, mark)
        if not sent or not confirmed:
            raise RuntimeError(f"{kind}: the call was not confirmed")
        t_confirmed = event_time(confirmed)
        ticks0, wall0 = cpu_ticks(agent.pids()), time.monotonic()

        # The caller's ICE port, from one statistics line once media flows.
        time.sleep(1.0)
        port = None
        for _ in range(10):
            smark = len(agent.lines)
            agent.send("stats")
            line = agent.wait(lambda o: o.get("event") == "stats", 5, smark)
            port = local_port(line) if line else None
            if port:
                break
            time.sleep(0.5)
        first = sniffer.first_to(port) if port else None

        time.sleep(max(0.0, args.call_seconds / 2 - (time.monotonic() - wall0)))
        pss = pss_kib(agent.pids())
        time.sleep(max(0.0, args.call_seconds - (time.monotonic() - wall0)))
        ticks1, wall1 = cpu_ticks(agent.pids()), time.monotonic()
        used = sum(t - ticks0.get(pid, 0) for pid, t in ticks1.items())
        cpu = 100.0 * used / os.sysconf("SC_CLK_TCK") / (wall1 - wall0)

        hmark = len(agent.lines)
        agent.send("hangup")
        agent.wait_call("ended", 10, hmark)
        return {
            "call_to_invite_ms": (event_time(sent) - called) * 1000,
            "invite_to_confirmed_ms": (t_confirmed - event_time(sent)) * 1000,
            "confirmed_to_audio_ms": (first - t_confirmed) * 1000 if first else float("nan"),
            "cpu_percent": cpu,
            "pss_mib": pss / 1024.0,
            "processes": len(agent.pids()),
        }
    finally:
        agent.stop()


def main():
    args = parse_args()
    args.build = os.path.abspath(args.build)
    args.modules = os.path.join(args.build, "interop-node")
    if not os.environ.get("CORVANE_BENCH_NETNS"):
        # npm needs the network: install the browser peer before leaving it.
        subprocess.run([os.path.join(INTEROP, "install-peers.sh"), args.modules], check=True,
                       stdout=subprocess.DEVNULL)
    netns = enter_namespace(args)

    work = tempfile.mkdtemp(prefix="sip-vs-browser-")
    users = os.path.join(work, "users.txt")
    with open(users, "w") as f:
        f.writelines(f"{u} {p}\n" for u, p in USERS.items())
    t = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    t.bind(("127.0.0.1", 0))
    u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    u.bind(("127.0.0.1", 0))
    ws_port, udp_port = t.getsockname()[1], u.getsockname()[1]
    t.close()
    u.close()
    launcher = os.path.join(ROOT, "tools", "kamailio", "kamailio.sh")
    subprocess.run([launcher, "start", work, "--ws-port", str(ws_port), "--udp-port", str(udp_port),
                    "--users", users], check=True)
    ws_url = f"ws://127.0.0.1:{ws_port}"
    sniffer = RtpSniffer()
    far = Agent("sipcli", "dave", args, ws_url)
    results = {"sipcli": [], "browser": []}
    browser_version = "?"
    try:
        if not far.wait(lambda o: o.get("event") == "registered", 30):
            raise RuntimeError("the far end did not register")
        for run in range(1, args.runs + 1):
            for kind in ("sipcli", "browser"):
                r = one_call(kind, args, ws_url, sniffer)
                results[kind].append(r)
                print(f"run {run} {kind:8s} " + "  ".join(
                    f"{k}={v:.1f}" if isinstance(v, float) else f"{k}={v}" for k, v in r.items()), flush=True)
                time.sleep(2.0)
        try:
            browser_version = subprocess.run(["chromium", "--version"], capture_output=True, text=True).stdout.split()[1]
        except (OSError, IndexError):
            pass
    finally:
        far.stop()
        sniffer.running = False
        subprocess.run([launcher, "stop", work])
        shutil.rmtree(work, ignore_errors=True)

    def med(kind, key):
        values = [r[key] for r in results[kind] if r[key] == r[key]]  # drop NaN
        if not values:
            return "n/a"
        return f"{statistics.median(values):.1f} ({min(values):.1f}-{max(values):.1f})"

    print()
    print(f"network: {'private namespace, loopback only' if netns == 'private' else 'host network, ICE on 127.0.0.1'}; "
          f"{args.runs} runs, {args.call_seconds} s calls, far end corvane-sipcli; median (min-max)")
    rows = [("INVITE sent -> confirmed (ms)", "invite_to_confirmed_ms"),
            ("confirmed -> first inbound audio packet (ms)", "confirmed_to_audio_ms"),
            (f"CPU during a {args.call_seconds} s call (% of one core)", "cpu_percent"),
            ("PSS mid-call (MiB)", "pss_mib"),
            ("call command -> INVITE sent (ms)", "call_to_invite_ms")]
    head = ("figure", "corvane-sipcli", f"browser (JsSIP, Chromium {browser_version})")
    width = max(len(r[0]) for r in rows)
    print(f"{head[0]:<{width}}  {head[1]:<22}  {head[2]}")
    for label, key in rows:
        print(f"{label:<{width}}  {med('sipcli', key):<22}  {med('browser', key)}")


if __name__ == "__main__":
    main()
