#!/usr/bin/python3
"""One step against a headless Chromium's page over its debugging protocol.

  cdp.py PORT shot FILE    writes a PNG screenshot of the page to FILE
  cdp.py PORT eval EXPR    prints the value of a JavaScript expression (a
                           string as it is, anything else as JSON)

PORT is Chromium's --remote-debugging-port; the first page is taken.
Exit 1 when Chromium or the page does not answer within 10 s.
"""
import base64
import json
import sys
import time
import urllib.request

import websocket


def page_socket(port):
    deadline = time.monotonic() + 10
    while True:
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/json", timeout=2) as reply:
                pages = [t for t in json.load(reply) if t.get("type") == "page"]
            if pages:
                return websocket.create_connection(pages[0]["webSocketDebuggerUrl"], timeout=10)
        except OSError:
            pass
        if time.monotonic() > deadline:
            sys.exit("cdp.py: no page to talk to")
        time.sleep(0.2)


def call(socket, method, params):
    socket.send(json.dumps({"id": 1, "method": method, "params": params}))
    while True:
        message = json.loads(socket.recv())
        if message.get("id") == 1:
            if "error" in message:
                sys.exit(f"cdp.py: {method}: {message['error']}")
            return message["result"]


def main():
    if len(sys.argv) != 4 or sys.argv[2] not in ("shot", "eval"):
        sys.exit(__doc__)
    port, action, argument = sys.argv[1], sys.argv[2], sys.argv[3]
    socket = page_socket(port)
    if action == "shot":
        result = call(socket, "Page.captureScreenshot", {"format": "png"})
        with open(argument, "wb") as f:
            f.write(base64.b64decode(result["data"]))
    else:
        result = call(socket, "Runtime.evaluate", {"expression": argument, "returnByValue": True})
        value = result["result"].get("value")
        print(value if isinstance(value, str) else json.dumps(value))
    socket.close()


if __name__ == "__main__":
    main()
