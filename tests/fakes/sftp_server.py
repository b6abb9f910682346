"""A real SFTP server on loopback for the upload tests.

One user with a password; the host key is made at start. Prints "HOSTKEY <openssh public key>",
"FINGERPRINT <SHA256:...>" and then "PORT <n>" once it listens. Modes: normal; stall (the server
stops reading from the client once an upload has passed 64 KiB)."""
import argparse
import asyncio
import sys
import warnings

warnings.simplefilter("ignore")
import asyncssh  # noqa: E402

STALL_AFTER = 64 * 1024


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--mode", default="normal", choices=["normal", "stall"])
    a = p.parse_args()

    key = asyncssh.generate_private_key("ssh-ed25519")

    class Server(asyncssh.SSHServer):
        def connection_made(self, conn):
            self.conn = conn

        def begin_auth(self, username):
            return True

        def password_auth_supported(self):
            return True

        def validate_password(self, username, password):
            return username == a.user and password == a.password

    class Sftp(asyncssh.SFTPServer):
        def __init__(self, chan):
            super().__init__(chan, chroot=a.root)
            self.chan = chan

        def write(self, file_obj, offset, data):
            if a.mode == "stall" and offset + len(data) > STALL_AFTER:
                # Like a dead line: nothing more is read from this client.
                self.chan.get_extra_info("connection")._transport.pause_reading()
            return super().write(file_obj, offset, data)

    async def serve():
        server = await asyncssh.create_server(
            Server, "127.0.0.1", 0, server_host_keys=[key], sftp_factory=Sftp, allow_scp=False)
        print("HOSTKEY " + key.export_public_key("openssh").decode().strip(), flush=True)
        print("FINGERPRINT " + key.get_fingerprint("sha256"), flush=True)
        print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
        await asyncio.Event().wait()

    asyncio.run(serve())


if __name__ == "__main__":
    sys.exit(main())
