"""A stand-in for the local model server at the program's built-in address,
localhost port 11434. The program reads no settings, so the test takes that
address for itself; the test is started through own_network.py, which gives
it a network of its own where the machine allows one."""
import http.server
import json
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


class FakeModel:
    """The local model server: answers each chat request with the next
    content of its list, in the server's JSON form. The request bodies are
    kept, in order."""

    def __init__(self, contents, port=11434):
        self.contents = list(contents)
        self.asked = 0
        self.bodies = []
        model = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                model.bodies.append(self.rfile.read(length))
                content = model.contents[min(model.asked, len(model.contents) - 1)]
                model.asked += 1
                body = json.dumps({"model": "m", "created_at": "t", "done": True,
                                   "message": {"role": "assistant", "content": content}},
                                  ensure_ascii=False).encode("utf-8")
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        class DualStack(http.server.ThreadingHTTPServer):
            address_family = socket.AF_INET6

            def server_bind(self):
                # "localhost" may be tried as ::1 or 127.0.0.1: take both.
                self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
                super().server_bind()

        self.server = DualStack(("::", port), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
