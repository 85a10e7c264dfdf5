#!/usr/bin/python3
"""Soak run: the player under a private Xvfb, steered by axoctl through a
scripted show for a given time, in the network namespace it is started in
(scripts/soak makes one). Reports commands sent and received (equal and in
order), 104s carried out, the player's memory at start and end, libVLC
errors, and whether the log files hold only whole lines.

usage: soak.py BUILD_DIR MINUTES
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

PLAYER_ADDRESS = "10.77.0.1"

NAMES = {
    104: "AxoCmd2Player_LoadPlayFile", 105: "AxoCmd2Player_Mute", 106: "AxoCmd2Player_Play",
    107: "AxoCmd2Player_Stop", 108: "AxoCmd2Player_FullScreen", 109: "AxoCmd2Player_ShowLoadWithTime",
    110: "AxoCmd2Player_ShowPlayWithTime", 111: "AxoCmd2Player_ShowLoadPlayFileDelay",
}
WORDS = {"load": 104, "mute": 105, "play": 106, "stop": 107, "fullscreen": 108,
         "cue-load": 109, "cue-play": 110, "delay-play": 111}


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Show:
    def __init__(self, build, work):
        self.axoctl = os.path.join(build, "axoctl")
        self.sent = []
        self.work = work

    def send(self, word, *args):
        subprocess.run([self.axoctl, "send", PLAYER_ADDRESS, word, *map(str, args)], check=True)
        self.sent.append(WORDS[word])

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    build, minutes = sys.argv[1], float(sys.argv[2])
    clips = [os.path.join(build, "tests", "clips", c) for c in ("red.y4m", "blue.y4m")]
    work = tempfile.mkdtemp(prefix="axo_soak_")
    with open(os.path.join(work, "AXO_NodeAddress.txt"), "w") as f:
        f.write("3\n")
    with open(os.path.join(work, ".asoundrc"), "w") as f:
        f.write("pcm.!default { type null }\n")
    display = ":%d" % (50 + os.getpid() % 40)
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
                            stderr=subprocess.DEVNULL)
    time.sleep(1)
    env = dict(os.environ, DISPLAY=display, HOME=work, QT_QPA_PLATFORM="xcb")
    os.environ["DISPLAY"] = display
    stderr = open(os.path.join(work, "player.stderr"), "w")
    # AXO_SOAK_WRAP runs the player under a tool, e.g. "heaptrack -o /tmp/axo".
    wrap = os.environ.get("AXO_SOAK_WRAP", "").split()
    player = subprocess.Popen(wrap + [os.path.join(build, "AXO_VideoPlayer")], cwd=work, env=env,
                              stdout=stderr, stderr=stderr)
    show = Show(build, work)
    try:
        time.sleep(5)  # start-up and its announcement window
        # Open the debug show log: Player Controls (Ctrl+C), then Find AXO Server.
        show.xdotool("search", "--name", "^AXO_VideoPlayer$", "windowfocus", "--sync")
        show.xdotool("key", "ctrl+c")
        time.sleep(1)
        show.xdotool("search", "--name", "^Player Controls$", "windowfocus", "--sync")
        for _ in range(6):
            show.xdotool("key", "Tab")
        show.xdotool("key", "space")
        time.sleep(4)
        rss_start = rss_kib(player.pid)

        end = time.time() + minutes * 60
        cycle = 0
        samples = []
        while time.time() < end and player.poll() is None:
            cycle += 1
            if cycle % 5 == 1:
                samples.append(rss_kib(player.pid))
            clip = clips[cycle % 2]
            show.send("load", clip); time.sleep(1.5)
            show.send("stop"); time.sleep(0.3)
            show.send("cue-load", cycle, cycle % 2, clip); time.sleep(0.5)
            show.send("cue-play", cycle + 1); time.sleep(0.2)   # another cue: ignored
            show.send("cue-play", cycle); time.sleep(1.0)
            show.send("mute", 1); show.send("mute", 0)
            show.send("delay-play", 400, 1, clips[(cycle + 1) % 2])
            show.send("play"); time.sleep(1.0)                  # held until after the delayed start
            show.send("fullscreen"); time.sleep(0.7)
            show.xdotool("search", "--name", "^AXO_VideoPlayer Full Screen$", "windowfocus", "--sync")
            show.xdotool("key", "Escape"); time.sleep(0.5)
            for i in range(300):                                 # a burst
                if i % 3 == 0:
                    show.send("cue-play", 999999)
                elif i % 3 == 1:
                    show.send("mute", i % 2)
                else:
                    show.send("play")
            time.sleep(1.0)
        alive = player.poll() is None
        rss_end = rss_kib(player.pid) if alive else 0
    finally:
        if player.poll() is None:
            # File > Exit, as an operator ends the show; the logs close with it.
            show.xdotool("search", "--name", "^AXO_VideoPlayer$", "windowfocus", "--sync")
            show.xdotool("key", "alt+f")
            time.sleep(0.3)
            show.xdotool("key", "x")
            try:
                player.wait(20)
            except subprocess.TimeoutExpired:
                player.kill()
        xvfb.terminate()
        stderr.close()

    logs = glob.glob(os.path.join(work, "DebugAxoVideoPlayer_*"))
    received = []
    view_done = 0
    whole = True
    for path in logs + glob.glob(os.path.join(work, "AXO_ErrorTcpIp_*.txt")):
        data = open(path, "rb").read()
        if data and not data.endswith(b"\n"):
            whole = False
    for path in logs:
        for line in open(path, errors="replace"):
            m = re.match(r"Msg (\w+) Received at -?\d+$", line.rstrip("\n"))
            if m:
                received.append(m.group(1))
            elif line.startswith("View Msg CMD AxoCmd2Player_LoadPlayFile Returned from PLAY "):
                view_done += 1
            elif line.strip() and not line.startswith("******") and not line.startswith("View Msg CMD "):
                whole = False
    sent_names = [NAMES[c] for c in show.sent]
    vlc_errors = sum(1 for line in open(os.path.join(work, "player.stderr"), errors="replace")
                     if re.search(r"\] .* error:", line))
    print(f"minutes:            {minutes}")
    print(f"player alive:       {alive}")
    print(f"commands sent:      {len(sent_names)}")
    print(f"commands received:  {len(received)} (in order: {received == sent_names})")
    print(f"104s carried out:   {view_done} of {sent_names.count(NAMES[104])}")
    print(f"memory (VmRSS):     {rss_start} KiB at start, {rss_end} KiB at end")
    print(f"memory samples:     {samples}")
    print(f"libVLC errors:      {vlc_errors}")
    print(f"logs whole lines:   {whole}")
    ok = alive and received == sent_names and view_done == sent_names.count(NAMES[104]) and whole
    if ok and not os.environ.get("AXO_SOAK_KEEP"):
        shutil.rmtree(work, ignore_errors=True)
    else:
        print(f"kept for inspection: {work}")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
