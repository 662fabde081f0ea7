#!/usr/bin/env python3
"""Cold start and memory of the desktop client against Linphone desktop, in
the same run, both started the same way under Xvfb.

Each run starts each program once, in turn (the order alternates), on the same
Xvfb with no window manager and the same D-Bus session bus (a desktop has
one), with a fresh HOME and XDG directories, and measures:
  - process start -> first visible window (ms): the first MapNotify of a
    top-level window on the X server (the client shows its sign-in screen,
    Linphone its assistant);
  - RSS and PSS 8 s after start (MiB), summed over the program's processes.
Prints the medians of both, and the ratio ours / peer's. Target: RSS <= 0.5x
the peer's.

The peer is Debian's linphone-desktop; when it is missing the bench installs
it with apt-get first (root needed then).

Usage: bench/startup_vs_peer.py [--build DIR] [--runs N] [--after S]
"""
import argparse
import ctypes
import ctypes.util
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=os.path.join(ROOT, "build"))
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--after", type=float, default=8.0, help="seconds after start for the memory figures")
    return p.parse_args()


def ensure_peer():
    if shutil.which("linphone"):
        return
    print("linphone-desktop is missing: installing it with apt-get", flush=True)
    subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", "linphone-desktop"], check=True,
                   stdout=subprocess.DEVNULL)
    if not shutil.which("linphone"):
        sys.exit("linphone-desktop could not be installed")


# ---- the X server and its map events ------------------------------------------

class MapWatcher:
    """Times every top-level window mapped on the display (libX11 through ctypes)."""

    def __init__(self, display):
        x11 = ctypes.util.find_library("X11")
        if not x11:
            sys.exit("libX11 is needed")
        self.x = ctypes.CDLL(x11)
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            sys.exit(f"cannot open display {display}")
        self.x.XSelectInput(self.dpy, self.x.XDefaultRootWindow(self.dpy), SUBSTRUCTURE_NOTIFY_MASK)
        self.x.XFlush(self.dpy)
        self.fd = self.x.XConnectionNumber(self.dpy)
        self.maps = []
        self.lock = threading.Lock()
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def stop(self):
        """Before the X server goes: libX11 ends the process on a lost connection."""
        self.running = False
        self.thread.join()
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay(self.dpy)

    def _run(self):
        event = ctypes.create_string_buffer(192)
        while self.running:
            select.select([self.fd], [], [], 0.2)
            while self.x.XPending(self.dpy):
                self.x.XNextEvent(self.dpy, event)
                if ctypes.c_int.from_buffer(event).value == MAP_NOTIFY:
                    with self.lock:
                        self.maps.append(time.monotonic())

    def first_after(self, start):
        with self.lock:
            later = [t for t in self.maps if t >= start]
        return min(later) if later else None


class Xvfb:
    def __init__(self):
        self.display = next(f":{n}" for n in range(90, 130)
                            if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"))
        self.proc = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1400x900x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while time.time() < deadline and not os.path.exists(f"/tmp/.X11-unix/X{self.display[1:]}"):
            time.sleep(0.05)
        time.sleep(0.2)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


# ---- processes -----------------------------------------------------------------

def tree(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    out, todo = [pid], list(children.get(pid, []))
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def memory_kib(pids):
    rss = pss = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except OSError:
            pass
    return rss, pss


def command(kind, build):
    if kind == "corvane":
        return [os.path.join(build, "bin", "corvane_desktop")]
    return [shutil.which("linphone")]


class SessionBus:
    def __init__(self):
        self.proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                     stdout=subprocess.PIPE, text=True)
        self.address = self.proc.stdout.readline().strip()
        if not self.address:
            sys.exit("dbus-daemon did not start")

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


def one_start(kind, args, display, watcher, bus):
    home = tempfile.mkdtemp(prefix=f"startup-{kind}-")
    env = dict(os.environ, DISPLAY=display, DBUS_SESSION_BUS_ADDRESS=bus.address, QT_QPA_PLATFORM="xcb", HOME=home,
               XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_RUNTIME_DIR=os.path.join(home, "runtime"))
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    env.pop("QT_QUICK_BACKEND", None)
    start = time.monotonic()
    log = open(os.path.join(home, "output.log"), "w+")
    proc = subprocess.Popen(command(kind, args.build), env=env, stdout=log, stderr=subprocess.STDOUT,
                            start_new_session=True)
    try:
        time.sleep(max(0.0, args.after - (time.monotonic() - start)))
        if proc.poll() is not None:
            log.seek(0)
            raise RuntimeError(f"{kind} exited early ({proc.returncode}): {log.read()[-600:]}")
        rss, pss = memory_kib(tree(proc.pid))
        mapped = watcher.first_after(start)
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, 15)
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, 9)
                proc.wait()
        log.close()
        shutil.rmtree(home, ignore_errors=True)
    time.sleep(1.0)
    return {"window_ms": (mapped - start) * 1000 if mapped else float("nan"), "rss_mib": rss / 1024.0,
            "pss_mib": pss / 1024.0}


def main():
    args = parse_args()
    args.build = os.path.abspath(args.build)
    ensure_peer()
    if not os.path.exists(command("corvane", args.build)[0]):
        sys.exit("corvane_desktop is missing: build the app first")
    xvfb = Xvfb()
    watcher = MapWatcher(xvfb.display)
    bus = SessionBus()
    results = {"corvane": [], "linphone": []}
    try:
        for run in range(args.runs):
            order = ("corvane", "linphone") if run % 2 == 0 else ("linphone", "corvane")
            for kind in order:
                r = one_start(kind, args, xvfb.display, watcher, bus)
                results[kind].append(r)
                print(f"run {run + 1} {kind:9s} " + "  ".join(f"{k}={v:.1f}" for k, v in r.items()), flush=True)
    finally:
        bus.stop()
        watcher.stop()
        xvfb.stop()

    def med(kind, key):
        values = [r[key] for r in results[kind] if r[key] == r[key]]
        return statistics.median(values) if values else float("nan")

    version = "?"
    try:
        out = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "linphone-desktop"], capture_output=True,
                             text=True)
        version = out.stdout.strip() or "?"
    except OSError:
        pass
    print()
    print(f"{args.runs} runs, interleaved; Xvfb without a window manager; medians")
    head = ("figure", "Corvane", f"Linphone desktop {version}", "ratio")
    rows = [("process start -> first visible window (ms)", "window_ms"),
            (f"RSS {args.after:.0f} s after start (MiB)", "rss_mib"),
            (f"PSS {args.after:.0f} s after start (MiB)", "pss_mib")]
    width = max(len(r[0]) for r in rows)
    print(f"{head[0]:<{width}}  {head[1]:>9}  {head[2]:>26}  {head[3]:>6}")
    for label, key in rows:
        ours, peer = med("corvane", key), med("linphone", key)
        print(f"{label:<{width}}  {ours:9.1f}  {peer:26.1f}  {ours / peer:6.2f}")
    print("target: RSS ratio <= 0.50")


if __name__ == "__main__":
    main()
