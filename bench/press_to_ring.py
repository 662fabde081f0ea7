#!/usr/bin/env python3
"""Press-to-ring: the client's Call click to the INVITE on the wire.

The real client (tests/app/e2e/call_soak_client: container, views and window,
offscreen) signs in as Alice against a devpbx of its own (demo seed, Kamailio,
the bot 1999). Each call dials the bot on the dialer through the views and
clicks Call; the client notes the wall-clock time just before the click. A
packet socket on the loopback interface sees the INVITE in the client's
WebSocket frame to Kamailio (client frames are masked: the bench unmasks the
first bytes) with the kernel's receive timestamp. The figure is the
difference; the call is then confirmed and hung up, and the next one placed
after a pause. Also printed: INVITE on the wire -> confirmed.

For comparison in the same run, corvane-sipcli (Ben, 1002) calls the bot the
same number of times, interleaved with the client's calls: its "call" command
written to stdin -> its INVITE on the wire, timed the same way.

Medians over --calls calls. Target: the client's press-to-ring <= 50 ms.

Usage: bench/press_to_ring.py [--build DIR] [--calls N] [--pause S] [--display]
(--display: the client on xcb under Xvfb instead of offscreen). Needs root for
the packet socket, Kamailio, and a build with the media engine.
"""
import argparse
import os
import socket
import statistics
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from call_soak import ROOT, Agent, DevPbx, is_call  # noqa: E402

BOT = "1999"


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=os.path.join(ROOT, "build"))
    p.add_argument("--calls", type=int, default=10)
    p.add_argument("--pause", type=float, default=1.5, help="seconds between calls")
    p.add_argument("--display", action="store_true", help="xcb under Xvfb instead of offscreen")
    return p.parse_args()


class InviteSniffer:
    """INVITEs sent to one TCP port on lo inside masked WebSocket frames, with kernel timestamps."""

    SO_TIMESTAMPNS = 35

    def __init__(self, port):
        self.port = port
        self.invites = []  # (wall-clock seconds, source port)
        self.cond = threading.Condition()
        self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0003))
        self.sock.bind(("lo", 0))
        self.sock.setsockopt(socket.SOL_SOCKET, self.SO_TIMESTAMPNS, 1)
        self.sock.settimeout(0.5)
        self.running = True
        threading.Thread(target=self._run, daemon=True).start()

    @staticmethod
    def _ws_text_start(payload):
        """The first bytes of a client WebSocket frame's text, unmasked."""
        if len(payload) < 2 or payload[0] & 0x0F not in (0x1, 0x2) or not payload[1] & 0x80:
            return b""
        n = payload[1] & 0x7F
        at = 2 + (2 if n == 126 else 8 if n == 127 else 0)
        mask = payload[at:at + 4]
        body = payload[at + 4:at + 4 + 8]
        if len(mask) < 4:
            return b""
        return bytes(b ^ mask[i % 4] for i, b in enumerate(body))

    def _run(self):
        while self.running:
            try:
                data, anc, _flags, addr = self.sock.recvmsg(65600, socket.CMSG_SPACE(16))
            except socket.timeout:
                continue
            except OSError:
                return
            # Outgoing copies only once: lo shows each packet as PACKET_HOST.
            if addr[2] != socket.PACKET_HOST or len(data) < 14 + 20 + 20 or data[12:14] != b"\x08\x00":
                continue
            ihl = (data[14] & 0x0F) * 4
            if data[14 + 9] != 6:
                continue
            tcp = 14 + ihl
            sport, dport = struct.unpack("!HH", data[tcp:tcp + 4])
            if dport != self.port:
                continue
            payload = data[tcp + ((data[tcp + 12] >> 4) * 4):]
            if not self._ws_text_start(payload).startswith(b"INVITE "):
                continue
            stamp = time.time()
            for level, kind, value in anc:
                if level == socket.SOL_SOCKET and kind == self.SO_TIMESTAMPNS:
                    sec, nsec = struct.unpack("qq", value[:16])
                    stamp = sec + nsec / 1e9
            with self.cond:
                self.invites.append((stamp, sport))
                self.cond.notify_all()

    def first_after(self, t, timeout=10.0):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                later = [s for s, _ in self.invites if s >= t]
                if later:
                    return min(later)
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)


def start_client(args, pbx, display):
    exe = os.path.join(args.build, "tests", "app", "e2e", "call_soak_client")
    if not os.path.exists(exe):
        sys.exit(f"{exe} is missing: build the call_soak_client target")
    env = {"CORVANE_MEDIA_TEST_MODE": "1", "CORVANE_ICE_ADDRESSES": "127.0.0.1"}
    env.update({"QT_QPA_PLATFORM": "xcb", "DISPLAY": display} if display else {"QT_QPA_PLATFORM": "offscreen"})
    agent = Agent([exe, pbx.base, "alice@northwind.test", "corvane-demo"], env)
    if not agent.wait(lambda e: e.get("event") == "registered", 30):
        agent.stop()
        sys.exit("the client did not register")
    agent.send("open phone")
    if not agent.wait(lambda e: e.get("event") == "opened" and e.get("ok"), 20):
        agent.stop()
        sys.exit("the client's phone section did not open")
    return agent


def start_sipcli(args, pbx):
    token = pbx.login("ben@northwind.test")
    cfg = pbx.request("GET", "/api/v1/mobile/telephony/config", token=token)
    password = cfg["sip_config"]["sip"]["password"]
    agent = Agent([os.path.join(args.build, "bin", "corvane-sipcli"), "--ws", pbx.ws, "--user", "1002",
                   "--test-tone", "--ice-address", "127.0.0.1"], {"CORVANE_SIP_PASSWORD": password})
    if not agent.wait(lambda e: e.get("event") == "registered", 30):
        agent.stop()
        sys.exit("corvane-sipcli did not register")
    return agent


def end_call(agent):
    agent.send("hangup")
    agent.wait(lambda e: is_call(e, "ended", "failed"), 20)


def client_call(agent, sniffer):
    agent.send("dial " + BOT)
    pressed = agent.wait(lambda e: e.get("event") in ("pressed", "call"), 20)
    if not pressed or pressed.get("event") != "pressed":
        raise RuntimeError(f"the Call button was not pressed ({pressed})")
    t0 = pressed["t_us"] / 1e6
    invite = sniffer.first_after(t0)
    confirmed = agent.wait(lambda e: is_call(e, "confirmed", "failed", "ended"), 20)
    confirmed_at = time.time()
    if not confirmed or confirmed["type"] != "confirmed":
        raise RuntimeError(f"the client's call was not confirmed ({confirmed})")
    end_call(agent)
    if invite is None:
        raise RuntimeError("no INVITE seen on the wire")
    return (invite - t0) * 1000, (confirmed_at - invite) * 1000


def sipcli_call(agent, sniffer):
    t0 = time.time()
    agent.send("call " + BOT)
    invite = sniffer.first_after(t0)
    confirmed = agent.wait(lambda e: is_call(e, "confirmed", "failed", "ended"), 20)
    confirmed_at = time.time()
    if not confirmed or confirmed["type"] != "confirmed":
        raise RuntimeError(f"corvane-sipcli's call was not confirmed ({confirmed})")
    end_call(agent)
    if invite is None:
        raise RuntimeError("no INVITE seen on the wire")
    return (invite - t0) * 1000, (confirmed_at - invite) * 1000


def main():
    args = parse_args()
    args.build = os.path.abspath(args.build)
    pbx = DevPbx(args.build)
    xvfb = None
    client = sipcli = None
    sniffer = None
    figures = {"client": [], "sipcli": []}
    try:
        pbx.wait_bot()
        sniffer = InviteSniffer(int(pbx.ready["sip_ws_port"]))
        if args.display:
            from client_memory import Xvfb
            xvfb = Xvfb()
        client = start_client(args, pbx, xvfb and xvfb.display)
        sipcli = start_sipcli(args, pbx)
        time.sleep(2.0)  # start-up work settles before the first call
        for i in range(args.calls):
            for kind in (("client", "sipcli") if i % 2 == 0 else ("sipcli", "client")):
                if kind == "client":
                    r = client_call(client, sniffer)
                else:
                    r = sipcli_call(sipcli, sniffer)
                figures[kind].append(r)
                print(f"call {i + 1} {kind:6s} press->INVITE {r[0]:6.1f} ms  INVITE->confirmed {r[1]:6.1f} ms",
                      flush=True)
                time.sleep(args.pause)
    finally:
        for a in (client, sipcli):
            if a:
                a.stop()
        if sniffer:
            sniffer.running = False
        if xvfb:
            xvfb.stop()
        pbx.stop()

    def med(kind, i):
        values = [r[i] for r in figures[kind]]
        return statistics.median(values), min(values), max(values)

    print()
    print(f"{args.calls} calls each, interleaved; client {'xcb under Xvfb' if args.display else 'offscreen'}; "
          f"median (min-max), ms")
    for label, i in (("press/command -> INVITE on the wire", 0), ("INVITE on the wire -> confirmed", 1)):
        c, s = med("client", i), med("sipcli", i)
        print(f"{label:<38} client {c[0]:6.1f} ({c[1]:.1f}-{c[2]:.1f})   corvane-sipcli {s[0]:6.1f} "
              f"({s[1]:.1f}-{s[2]:.1f})   ratio {c[0] / s[0]:.2f}")
    print("target: the client's Call click -> INVITE on the wire <= 50 ms")


if __name__ == "__main__":
    main()
