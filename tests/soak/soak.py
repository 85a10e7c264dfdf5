#!/usr/bin/python3
"""Soak run: the player under a private Xvfb, steered through a scripted show
for a given time, in the network namespace it is started in (scripts/soak
makes one). The script is the player's supervisor: halfway through it sends
SIGHUP, expects the player to end with 0, and starts it again, as systemd
would.

Each cycle: 104, stop, 109 of the other colour and 110 (the cue's latency is
timed by reading the screen), a 110 for another tag (ignored), 105 on and
off, 111 with a 106 held behind it, full screen in and out, Pause and Play in
Player Controls by xdotool, and a paced burst of 300 frames. A status query
goes out every second throughout.

Every REPORT minutes a line: memory (VmRSS), open descriptors, threads,
commands sent and carried out, cue latency (median, p99, max) and the
status queries answered. At the end: loss and order of commands (the status
reply's count and the debug show log), the slope of memory and descriptors
after warm-up per player run, libVLC errors, and whether the logs hold only
whole lines.

usage: soak.py BUILD_DIR MINUTES [REPORT_MINUTES]
  AXO_SOAK_LOOP_SECONDS: how long each cycle's loop plays (default 4)
"""
import ctypes
import glob
import json
import os
import re
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

PLAYER_ADDRESS = "10.77.0.1"
COMMAND_PORT = 4311
WARM_UP_S = 600            # samples of a run's first ten minutes are not fitted
SAMPLE_EVERY_S = 60

NAMES = {
    104: "AxoCmd2Player_LoadPlayFile", 105: "AxoCmd2Player_Mute", 106: "AxoCmd2Player_Play",
    107: "AxoCmd2Player_Stop", 108: "AxoCmd2Player_FullScreen", 109: "AxoCmd2Player_ShowLoadWithTime",
    110: "AxoCmd2Player_ShowPlayWithTime", 111: "AxoCmd2Player_ShowLoadPlayFileDelay",
    114: "AxoCmd2Player_Loop",
}


def frame(code, payload=b""):
    if isinstance(payload, str):
        payload = payload.encode()
    return b"QZS" + struct.pack("<HHH", len(payload) + 12, code, len(payload)) + payload + b"QZE"


def proc_figures(pid):
    """(VmRSS KiB, open descriptors, threads) of a live process."""
    rss = threads = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
            elif line.startswith("Threads:"):
                threads = int(line.split()[1])
    return rss, len(os.listdir(f"/proc/{pid}/fd")), threads


def slope_per_hour(samples):
    """Least-squares slope of (seconds, value) pairs, per hour."""
    if len(samples) < 3:
        return float("nan")
    xs = [s[0] for s in samples]
    ys = [s[1] for s in samples]
    mx, my = statistics.fmean(xs), statistics.fmean(ys)
    den = sum((x - mx) ** 2 for x in xs)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / den * 3600 if den else float("nan")


class ScreenPixel:
    """Reads one pixel of the X screen (1x1 XGetImage, about 0.1 ms)."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.c_void_p
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.display = self.x11.XOpenDisplay(display.encode())
        self.root = self.x11.XDefaultRootWindow(self.display)
        self.x = self.y = 0

    def aim(self, x, y):
        self.x, self.y = x, y

    def read(self):
        image = self.x11.XGetImage(self.display, self.root, self.x, self.y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        data = ctypes.c_void_p.from_address(image + 16).value  # XImage.data
        value = ctypes.c_uint32.from_address(data).value & 0xFFFFFF
        self.x11.XFree(ctypes.c_void_p(data))
        self.x11.XFree(ctypes.c_void_p(image))
        return value


class StatusPoller(threading.Thread):
    """Asks the player how it stands once a second, from a socket of its own."""

    def __init__(self):
        super().__init__(daemon=True)
        self.lock = threading.Lock()
        self.latest = None
        self.asked = self.answered = 0
        self.stop = threading.Event()
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.settimeout(0.5)

    def ask_now(self):
        self.sock.sendto(frame(112), (PLAYER_ADDRESS, COMMAND_PORT))
        deadline = time.monotonic() + 0.5
        while time.monotonic() < deadline:
            try:
                data, _ = self.sock.recvfrom(8192)
            except socket.timeout:
                return None
            if data[:3] == b"QZS" and struct.unpack_from("<H", data, 5)[0] == 113:
                return json.loads(data[9:-3])
        return None

    def run(self):
        while not self.stop.is_set():
            reply = self.ask_now()
            with self.lock:
                self.asked += 1
                if reply is not None:
                    self.answered += 1
                    self.latest = reply
            self.stop.wait(1.0)

    def status(self):
        with self.lock:
            return self.latest

    def counts(self):
        with self.lock:
            return self.asked, self.answered


class Soak:
    def __init__(self, build, work, display):
        self.build = build
        self.work = work
        self.display = display
        self.env = dict(os.environ, DISPLAY=display, HOME=work, QT_QPA_PLATFORM="xcb")
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sent = []
        self.player = None
        self.stderr = open(os.path.join(work, "player.stderr"), "a")
        self.carried_before = 0       # commands carried out by earlier runs of the player
        self.hangup_exit = None
        self.runs = []                # per run: list of (seconds into the run, rss, fds)
        self.run_start = 0.0
        self.poller = StatusPoller()
        self.pixel = ScreenPixel(display)
        self.joins = 0                # loop joins seen in the status replies

    def send(self, code, payload=b""):
        self.sock.sendto(frame(code, payload), (PLAYER_ADDRESS, COMMAND_PORT))
        self.sent.append(code)

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], check=False, capture_output=True, text=True,
                              env=self.env).stdout

    def start_player(self):
        # AXO_SOAK_WRAP runs the player under a tool, e.g. "heaptrack -o /tmp/axo".
        wrap = os.environ.get("AXO_SOAK_WRAP", "").split()
        self.player = subprocess.Popen(wrap + [os.path.join(self.build, "AXO_VideoPlayer"), "--unattended"],
                                       cwd=self.work, env=self.env, stdout=self.stderr, stderr=self.stderr)
        self.run_start = time.monotonic()
        self.runs.append([])
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and self.poller.ask_now() is None:
            time.sleep(0.2)
        time.sleep(3.5)  # the announcement window holds the view for 2-3 s
        # Open the debug show log: Player Controls (Ctrl+C), then Find AXO Server; close the window.
        self.xdotool("search", "--name", "^AXO_VideoPlayer$", "windowfocus", "--sync")
        self.xdotool("key", "ctrl+c")
        time.sleep(1)
        self.xdotool("search", "--name", "^Player Controls$", "windowfocus", "--sync")
        for _ in range(6):
            self.xdotool("key", "Tab")
        self.xdotool("key", "space")
        time.sleep(4)
        self.xdotool("search", "--name", "^Player Controls$", "windowfocus", "--sync")
        self.xdotool("key", "Escape")
        time.sleep(0.5)
        # The pixel the cue timing reads: the middle of the view.
        geometry = self.xdotool("search", "--name", "^AXO_VideoPlayer$", "getwindowgeometry", "--shell")
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        self.pixel.aim(int(values.get("X", 0)) + int(values.get("WIDTH", 2)) // 2,
                       int(values.get("Y", 0)) + int(values.get("HEIGHT", 2)) // 2)

    def player_pid(self):
        """The player's own process; under AXO_SOAK_WRAP a child of the wrapper."""
        if not os.environ.get("AXO_SOAK_WRAP"):
            return self.player.pid
        found = subprocess.run(["pgrep", "-n", "-x", "AXO_VideoPlayer"], capture_output=True, text=True).stdout
        return int(found.split()[0]) if found.strip() else self.player.pid

    def restart_by_hangup(self):
        """SIGHUP, as a supervisor's restart: the player must end with 0; start it again."""
        status = self.wait_status(lambda s: True, 2.0)
        self.carried_before += status["commands"] if status else 0
        os.kill(self.player_pid(), signal.SIGHUP)
        try:
            self.hangup_exit = self.player.wait(10)
        except subprocess.TimeoutExpired:
            self.player.kill()
            self.hangup_exit = "hung"
        self.start_player()

    def sample(self):
        figures = proc_figures(self.player_pid())
        self.runs[-1].append((time.monotonic() - self.run_start, figures[0], figures[1]))
        return figures

    def wait_status(self, condition, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            status = self.poller.ask_now()
            if status is not None and condition(status):
                return status
            time.sleep(0.05)
        return None

    def timed_cue(self, tag, clip):
        """109 of CLIP, wait until it is ready, 110: milliseconds until the view's pixel changes."""
        self.send(109, f"{tag},1,{clip}")
        if self.wait_status(lambda s: s["cue_ready"], 3.0) is None:
            print(f"     cue {tag}: not ready within 3 s; status {self.poller.ask_now()}", flush=True)
            return None
        before = self.pixel.read()
        self.send(110, str(tag))
        start = time.monotonic()
        while time.monotonic() - start < 1.0:
            now = self.pixel.read()
            if now is not None and now != before:
                return (time.monotonic() - start) * 1000
        print(f"     cue {tag}: the pixel at {self.pixel.x},{self.pixel.y} stayed {before:06x} for 1 s", flush=True)
        return None

    def operator_pause_play(self):
        self.xdotool("search", "--name", "^AXO_VideoPlayer$", "windowfocus", "--sync")
        self.xdotool("key", "ctrl+c")
        time.sleep(0.5)
        self.xdotool("search", "--name", "^Player Controls$", "windowfocus", "--sync")
        self.xdotool("key", "Tab", "Tab", "space")       # Pause
        time.sleep(0.3)
        self.xdotool("key", "shift+Tab", "space")        # Play
        time.sleep(0.3)
        self.xdotool("key", "Escape")
        time.sleep(0.3)

    def loop_passes(self, clip):
        """A one-second clip looped for AXO_SOAK_LOOP_SECONDS (default 4), then the
        loop off: the joins it made. A long loop per cycle makes a run of many joins."""
        self.send(114, "1")
        self.send(104, clip)
        time.sleep(float(os.environ.get("AXO_SOAK_LOOP_SECONDS", "4")))
        status = self.wait_status(lambda s: True, 2.0)
        self.send(114, "0"); time.sleep(1.2)                         # it ends after the pass it plays
        return status["loops"] if status and "loops" in status else 0

    def cycle(self, n, clips):
        a, b = clips[n % 2], clips[(n + 1) % 2]
        self.send(104, a); time.sleep(1.0)
        self.send(107); time.sleep(0.2)
        latency = self.timed_cue(n, b); time.sleep(0.3)
        self.send(110, str(n + 1)); time.sleep(0.2)                  # another tag: ignored
        self.send(105, "1"); self.send(105, "0")
        self.send(111, f"400,1,{a}")
        self.send(104, b); time.sleep(0.1)                           # a 104 over the pre-roll
        self.send(111, f"300,1,{a}")
        self.send(106); time.sleep(1.0)                              # held until after the delayed start
        self.send(108); time.sleep(0.7)
        self.xdotool("search", "--name", "^AXO_VideoPlayer Full Screen$", "windowfocus", "--sync")
        self.xdotool("key", "Escape"); time.sleep(0.5)
        self.operator_pause_play()
        for i in range(300):                                         # a burst, 1 ms apart
            if i % 3 == 0:
                self.send(110, "999999")
            elif i % 3 == 1:
                self.send(105, str(i % 2))
            else:
                self.send(106)
            time.sleep(0.001)
        time.sleep(1.0)
        self.joins += self.loop_passes(clips[2])
        return latency

    def quit_by_menu(self):
        """File > Exit, as an operator ends the show; the logs close with it."""
        self.xdotool("search", "--name", "^AXO_VideoPlayer$", "windowfocus", "--sync")
        self.xdotool("key", "alt+f")
        time.sleep(0.3)
        self.xdotool("key", "x")
        try:
            return self.player.wait(20)
        except subprocess.TimeoutExpired:
            self.player.kill()
            return "hung"


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    build, minutes = sys.argv[1], float(sys.argv[2])
    report_every = float(sys.argv[3]) * 60 if len(sys.argv) == 4 else 600
    clips = [os.path.join(build, "tests", "clips", c) for c in ("red.y4m", "blue.y4m", "one_second_red.y4m")]
    work = tempfile.mkdtemp(prefix="axo_soak_")
    with open(os.path.join(work, "AXO_NodeAddress.txt"), "w") as f:
        f.write("3\n")
    with open(os.path.join(work, ".asoundrc"), "w") as f:
        f.write("pcm.!default { type null }\n")
    display = ":%d" % (50 + os.getpid() % 40)
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
                            stderr=subprocess.DEVNULL)
    time.sleep(1)
    soak = Soak(build, work, display)
    soak.poller.start()
    started = time.monotonic()
    end = started + minutes * 60
    hangup_at = started + minutes * 30
    latencies, period_latencies, missed_cues = [], [], 0
    exit_status = None
    alive = True
    try:
        soak.start_player()
        soak.sample()
        next_sample = time.monotonic() + SAMPLE_EVERY_S
        next_report = time.monotonic() + report_every
        print("min  rss_KiB  fds  threads  sent  carried_out  cue_ms(median/p99/max)  status(answered/asked)",
              flush=True)
        n = 0
        while time.monotonic() < end:
            if soak.player.poll() is not None:
                alive = False
                break
            n += 1
            latency = soak.cycle(n, clips)
            if latency is None:
                missed_cues += 1
            else:
                latencies.append(latency)
                period_latencies.append(latency)
            now = time.monotonic()
            if now >= next_sample:
                soak.sample()
                next_sample += SAMPLE_EVERY_S
            if now >= next_report:
                rss, fds, threads = soak.sample()
                status = soak.wait_status(lambda s: True, 2.0)
                carried = soak.carried_before + (status["commands"] if status else 0)
                asked, answered = soak.poller.counts()
                cue = (f"{statistics.median(period_latencies):.1f}/{percentile(period_latencies, 99):.1f}/"
                       f"{max(period_latencies):.1f}") if period_latencies else "-"
                print(f"{(now - started) / 60:4.0f} {rss:8d} {fds:4d} {threads:8d} {len(soak.sent):5d} "
                      f"{carried:12d}  {cue:22s}  {answered}/{asked}", flush=True)
                period_latencies = []
                next_report += report_every
            if hangup_at is not None and now >= hangup_at:
                soak.restart_by_hangup()
                hangup_at = None
                print(f"     SIGHUP: the player ended with {soak.hangup_exit} and was started again", flush=True)
        time.sleep(1.0)
        status = soak.wait_status(lambda s: True, 2.0)
        carried = soak.carried_before + (status["commands"] if status else -10**9)
        alive = alive and soak.player.poll() is None
    finally:
        soak.poller.stop.set()
        if soak.player is not None and soak.player.poll() is None:
            exit_status = soak.quit_by_menu()
        xvfb.terminate()
        soak.stderr.close()

    received, view_done, whole = read_logs(work)
    sent_names = [NAMES[c] for c in soak.sent]
    vlc_errors = sum(1 for line in open(os.path.join(work, "player.stderr"), errors="replace")
                     if re.search(r"\] .* error:", line))
    slopes = []
    for run in soak.runs:
        fitted = [s for s in run if s[0] >= WARM_UP_S]
        slopes.append((slope_per_hour([(s[0], s[1]) for s in fitted]),
                       slope_per_hour([(s[0], s[2]) for s in fitted]), len(fitted)))
    asked, answered = soak.poller.counts()
    print(f"minutes:             {minutes}")
    print(f"player alive:        {alive}; SIGHUP exit {soak.hangup_exit}; File > Exit exit {exit_status}")
    print(f"commands sent:       {len(sent_names)}")
    print(f"carried out:         {carried} (status replies of both runs)")
    print(f"debug show log:      {len(received)} received (in order: {received == sent_names})")
    print(f"104s on screen:      {view_done} of {soak.sent.count(104)}")
    print(f"status queries:      {answered} of {asked} answered")
    if latencies:
        print(f"cue latency (ms):    median {statistics.median(latencies):.1f}, p99 {percentile(latencies, 99):.1f}, "
              f"max {max(latencies):.1f} over {len(latencies)} cues; {missed_cues} not seen within 1 s")
    for i, (rss_slope, fd_slope, points) in enumerate(slopes, 1):
        print(f"run {i} after warm-up: memory {rss_slope:+.0f} KiB/h ({rss_slope / 1024:+.1f} MiB/h), "
              f"descriptors {fd_slope:+.2f}/h over {points} samples")
    print(f"loop joins:          {soak.joins}")
    print(f"libVLC errors:       {vlc_errors}")
    print(f"logs whole lines:    {whole}")
    flat = all(abs(f) < 0.5 and abs(r) < 512 for r, f, p in slopes if p >= 3)
    ok = (alive and soak.hangup_exit == 0 and carried == len(sent_names) and received == sent_names
          and view_done == soak.sent.count(104) and whole and missed_cues == 0 and flat)
    print("soak: " + ("passed" if ok else "FAILED"))
    if ok and not os.environ.get("AXO_SOAK_KEEP"):
        shutil.rmtree(work, ignore_errors=True)
    else:
        print(f"kept for inspection: {work}")
    sys.exit(0 if ok else 1)


def read_logs(work):
    """Commands the debug show log received (in order), 104s that reached the screen, whole lines."""
    logs = sorted(glob.glob(os.path.join(work, "DebugAxoVideoPlayer_*")))
    received, view_done, whole = [], 0, True
    for path in logs + glob.glob(os.path.join(work, "AXO_ErrorTcpIp_*.txt")):
        data = open(path, "rb").read()
        if data and not data.endswith(b"\n"):
            whole = False
    for path in logs:
        for line in open(path, errors="replace"):
            m = re.match(r"Msg (\w+) Received at -?\d+$", line.rstrip("\n"))
            if m:
                if m.group(1) != "AxoCmd2Player_StatusQuery":
                    received.append(m.group(1))
            elif line.startswith("View Msg CMD AxoCmd2Player_LoadPlayFile Returned from PLAY "):
                view_done += 1
            elif line.strip() and not line.startswith("******") and not line.startswith("View Msg CMD "):
                whole = False
    return received, view_done, whole


if __name__ == "__main__":
    main()
