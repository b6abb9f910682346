"""A real FTP server on loopback for the upload tests and the benchmark.

Prints "PORT <n>" once it listens. Modes: normal; full (every STOR is answered with 552);
stall (the server stops answering after the first 64 KiB of an upload)."""
import argparse
import logging
import os
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--mode", default="normal", choices=["normal", "full", "stall"])
    a = p.parse_args()
    logging.basicConfig(level=logging.DEBUG if os.environ.get("FTP_DEBUG") else logging.ERROR)

    base = FTPHandler
    base_dtp = DTPHandler
    if a.cert:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
        base = TLS_FTPHandler

        class base_dtp(TLS_DTPHandler):
            # Clients that shake hands on the data connection before STOR is answered
            # (libcurl does) must not see it closed as idle meanwhile.
            def readable(self):
                return self._ssl_accepting or super().readable()

    class StallingDtp(base_dtp):
        def handle_read(self):
            if self.tot_bytes_received >= 64 * 1024:
                time.sleep(120)
            super().handle_read()

        handle_read_event = handle_read

    # Plain data channels only: TLS handles its handshake in handle_read_event.
    Dtp = StallingDtp if a.mode == "stall" and not a.cert else base_dtp

    class Handler(base):
        dtp_handler = Dtp

        def ftp_STOR(self, file, mode="w"):
            if a.mode == "full":
                self.respond("552 Insufficient storage space.")
                return
            return super().ftp_STOR(file, mode)

    if a.cert:
        Handler.certfile = a.cert
        Handler.keyfile = a.key
        Handler.tls_control_required = True
        Handler.tls_data_required = True

    auth = DummyAuthorizer()
    auth.add_user(a.user, a.password, a.root, perm="elradfmwMT")
    Handler.authorizer = auth
    Handler.banner = "loopback test server"
    Handler.auth_failed_timeout = 0.1
    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
