"""Language-server messages over a pipe, for the scripts that drive
tremic-lsp: each framed by its Content-Length header."""
import json
import os
import select


def framed(message):
    """The bytes of one message as the server reads it."""
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


class Reader:
    """The server's messages, read from its standard output as they come."""

    def __init__(self, fd):
        self.fd, self.data = fd, b""
        self.ended = False  # the server closed its output

    def next(self, deadline_s=10):
        """The next message, or None when none is whole within deadline_s
        or the output ended (then ended is set)."""
        while True:
            end = self.data.find(b"\r\n\r\n")
            if end >= 0:
                size = int(self.data[:end].split(b":")[1])
                if len(self.data) >= end + 4 + size:
                    body = self.data[end + 4:end + 4 + size]
                    self.data = self.data[end + 4 + size:]
                    return json.loads(body)
            if not select.select([self.fd], [], [], deadline_s)[0]:
                return None
            chunk = os.read(self.fd, 1 << 16)
            if not chunk:
                self.ended = True
                return None
            self.data += chunk
