"""A stand-in for the local model server at the program's built-in address,
localhost port 11434. The program reads no settings, so the test takes that
address for itself; the test is started through own_network.py, which gives
it a network of its own where the machine allows one."""
import socket
import threading
import time

PORT = 11434


class SilentModelServer:
    """Takes every connection and reads the request, and never answers: the
    model is thinking for ever. Requests are kept for the test to look at;
    connections stay open until stop()."""

    def __init__(self):
        # "localhost" may be tried as ::1 first; without IPv6 it is 127.0.0.1.
        self.listeners = [self._listen(socket.AF_INET, "127.0.0.1")]
        if socket.has_ipv6:
            try:
                self.listeners.append(self._listen(socket.AF_INET6, "::1"))
            except OSError:
                pass
        self.requests = []
        self.connections = []
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.threads = [threading.Thread(target=self._serve, args=(s,), daemon=True)
                        for s in self.listeners]
        for t in self.threads:
            t.start()

    @staticmethod
    def _listen(family, host):
        s = socket.socket(family, socket.SOCK_STREAM)
        try:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.bind((host, PORT))
            s.listen(8)
            s.settimeout(0.1)
        except OSError:
            s.close()
            raise
        return s

    def _serve(self, listener):
        while not self.stopping.is_set():
            try:
                conn, _ = listener.accept()
            except socket.timeout:
                continue
            with self.lock:
                self.connections.append(conn)
            request = self._read_request(conn)
            with self.lock:
                self.requests.append(request)

    def _read_request(self, conn):
        conn.settimeout(5)
        data = b""
        try:
            while b"\r\n\r\n" not in data:
                chunk = conn.recv(65536)
                if not chunk:
                    return data
                data += chunk
            head, _, body = data.partition(b"\r\n\r\n")
            length = 0
            for line in head.split(b"\r\n"):
                if line.lower().startswith(b"content-length:"):
                    length = int(line.split(b":")[1])
            while len(body) < length:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                body += chunk
            return head + b"\r\n\r\n" + body
        except socket.timeout:
            return data

    def wait_for_request(self, timeout, expired=None):
        """The first request. Gives up after `timeout` seconds, or when
        `expired()` says so (a program's deadline, see ProgramBase)."""
        deadline = time.monotonic() + timeout
        while not expired() if expired else time.monotonic() < deadline:
            with self.lock:
                if self.requests:
                    return self.requests[0]
            time.sleep(0.1)
        raise AssertionError("no request reached the model server in %s s" % timeout)

    def stop(self):
        self.stopping.set()
        for t in self.threads:
            t.join()
        with self.lock:
            for c in self.connections:
                c.close()
        for s in self.listeners:
            s.close()
