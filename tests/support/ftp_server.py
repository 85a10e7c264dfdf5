#!/usr/bin/python3
"""A real FTP server for the update-check tests, on 127.0.0.1.

usage: ftp_server.py ROOT USER PASSWORD LOG [--no-passive] [--no-active]

Serves ROOT to USER/PASSWORD, prints its port on the first line of stdout,
and appends one line per logon attempt ("login ok" / "login failed") to LOG.
--no-passive refuses PASV and EPSV, --no-active refuses PORT and EPRT.
Runs until its standard input closes.
"""
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    root, user, password, log = sys.argv[1:5]
    flags = set(sys.argv[5:])

    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")

    def record(outcome):
        with open(log, "a") as f:
            f.write(outcome + "\n")

    class Handler(FTPHandler):
        # Recorded before the answer goes out (pyftpdlib's on_login hooks run
        # after it), so a client that has its answer finds the line written.
        def handle_auth_success(self, home, password, msg_login):
            record("login ok")
            super().handle_auth_success(home, password, msg_login)

        def handle_auth_failed(self, msg, password):
            record("login failed")
            super().handle_auth_failed(msg, password)

        if "--no-passive" in flags:
            def ftp_PASV(self, line):
                self.respond("502 Passive mode refused here.")

            def ftp_EPSV(self, line):
                self.respond("502 Passive mode refused here.")

        if "--no-active" in flags:
            def ftp_PORT(self, line):
                self.respond("502 Active mode refused here.")

            def ftp_EPRT(self, line):
                self.respond("502 Active mode refused here.")

    Handler.authorizer = authorizer
    Handler.banner = "test server ready"
    Handler.auth_failed_timeout = 0.1  # answer a wrong password at once
    server = FTPServer(("127.0.0.1", 0), Handler)
    print(server.address[1], flush=True)
    thread = threading.Thread(target=server.serve_forever, kwargs={"timeout": 0.2}, daemon=True)
    thread.start()
    sys.stdin.read()
    server.close_all()


if __name__ == "__main__":
    import logging
    logging.basicConfig(level=logging.CRITICAL)
    main()
