"""Serves a repository folder on 127.0.0.1 over plain http (allowed to this machine only),
sending files slowly, so the installer's progress page stays up long enough to be read.
Prints the port on its first line of output, then serves until it is stopped."""

import functools
import http.server
import sys
import time

BYTES_PER_STEP = 64 * 1024
SECONDS_PER_STEP = 0.06  # about 1 MB/s: seconds for the bootstrap archive, far above the rate floor


class SlowHandler(http.server.SimpleHTTPRequestHandler):
    def copyfile(self, source, destination):
        while True:
            chunk = source.read(BYTES_PER_STEP)
            if not chunk:
                break
            destination.write(chunk)
            destination.flush()
            time.sleep(SECONDS_PER_STEP)

    def log_message(self, *arguments):
        pass


def main():
    folder = sys.argv[1]
    handler = functools.partial(SlowHandler, directory=folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
        print(server.server_address[1], flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
