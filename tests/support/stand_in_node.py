#!/usr/bin/python3
"""A stand-in show node for dashboard tests: answers status queries (112)
with a status whose position moves on (or stands, when paused) and snapshot
queries (116) with the same JPEG every time, on ADDRESS port 4311. Ends
after SECONDS.

usage: stand_in_node.py ADDRESS STATE JPEG SECONDS   (STATE: playing or paused)
"""
import json
import socket
import struct
import sys
import time


def frame(code, payload):
    # QZS, the whole frame's length, the code, the payload's length, the payload, QZE.
    return b"QZS" + struct.pack("<HHH", len(payload) + 12, code, len(payload)) + payload + b"QZE"


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    address, state, picture, seconds = sys.argv[1], sys.argv[2], open(sys.argv[3], "rb").read(), float(sys.argv[4])
    node = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    node.bind((address, 4311))
    node.settimeout(0.2)
    started = time.monotonic()
    while time.monotonic() - started < seconds:
        try:
            data, asker = node.recvfrom(6000)
        except socket.timeout:
            continue
        if len(data) < 12 or not data.startswith(b"QZS"):
            continue
        code = struct.unpack("<H", data[5:7])[0]
        if code == 112:
            moved = int((time.monotonic() - started) * 1000) if state == "playing" else 0
            status = {"node": 9, "state": state, "movie": "/show/stand_in.mp4", "position_ms": 5000 + moved,
                      "length_ms": 600000, "cue_ready": False, "cue_movie": "", "cue_failed": False,
                      "muted": False, "volume": 100, "loop": False, "loops": 0, "faults": 0, "refused": 0}
            node.sendto(frame(113, json.dumps(status, separators=(",", ":")).encode()), asker)
        elif code == 116:
            node.sendto(frame(117, picture), asker)


if __name__ == "__main__":
    main()
