#!/usr/bin/python3
"""Stand-in show nodes for dashboard tests: each answers status queries (112)
with a status whose position moves on (or stands, when paused) and snapshot
queries (116) with the same JPEG every time, on its ADDRESS port 4311. Ends
after SECONDS.

STATE "liar" is a node that answers oddly, in turn: a position of 20 digits,
a number with leading zeros (no JSON), a number for its state, a timeline
whose start no date can hold, and a picture whose header claims 30000 x
30000 pixels.

usage: stand_in_node.py ADDRESS[,ADDRESS...] STATE JPEG SECONDS
       (STATE: playing, paused or liar)
"""
import json
import selectors
import socket
import struct
import sys
import time


def frame(code, payload):
    # QZS, the whole frame's length, the code, the payload's length, the payload, QZE.
    return b"QZS" + struct.pack("<HHH", len(payload) + 12, code, len(payload)) + payload + b"QZE"


def claiming_huge(jpeg):
    """The same JPEG with its frame header (SOF0..SOF2) saying 30000 x 30000."""
    out = bytearray(jpeg)
    at = 2
    while at + 9 < len(out) and out[at] == 0xFF:
        marker, length = out[at + 1], struct.unpack(">H", out[at + 2:at + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            out[at + 5:at + 9] = struct.pack(">HH", 30000, 30000)
            break
        at += 2 + length
    return bytes(out)


def status_text(state, started, answers):
    moved = int((time.monotonic() - started) * 1000) if state in ("playing", "liar") else 0
    status = {"node": 9, "state": "playing" if state == "liar" else state, "movie": "/show/stand_in.mp4",
              "position_ms": 5000 + moved, "length_ms": 600000, "cue_ready": False, "cue_movie": "",
              "cue_failed": False, "muted": False, "volume": 100, "loop": False, "loops": 0, "faults": 0,
              "refused": 0, "status_age_ms": 40}
    text = json.dumps(status, separators=(",", ":"))
    if state != "liar":
        return text
    lie = answers % 4
    if lie == 3:
        return text[:-1] + ',"timeline_t0_ms":9000000000000000000,"timeline_error_ms":0.5,"now_ms":%d}' % int(
            time.time() * 1000)
    if lie == 0:
        return text.replace('"position_ms":%d' % status["position_ms"], '"position_ms":99999999999999999999')
    if lie == 1:
        return text.replace('"volume":100', '"volume":007')
    return text.replace('"state":"playing"', '"state":5')


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    addresses, state, seconds = sys.argv[1].split(","), sys.argv[2], float(sys.argv[4])
    picture = open(sys.argv[3], "rb").read()
    if state == "liar":
        picture = claiming_huge(picture)
    watch = selectors.DefaultSelector()
    for address in addresses:
        node = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        node.bind((address, 4311))
        node.setblocking(False)
        watch.register(node, selectors.EVENT_READ)
    started = time.monotonic()
    answers = 0
    while time.monotonic() - started < seconds:
        for key, _ in watch.select(timeout=0.2):
            try:
                data, asker = key.fileobj.recvfrom(6000)
            except BlockingIOError:
                continue
            if len(data) < 12 or not data.startswith(b"QZS"):
                continue
            code = struct.unpack("<H", data[5:7])[0]
            if code == 112:
                key.fileobj.sendto(frame(113, status_text(state, started, answers).encode()), asker)
                answers += 1
            elif code == 116:
                key.fileobj.sendto(frame(117, picture), asker)


if __name__ == "__main__":
    main()
