#!/usr/bin/python3
"""A local stand-in for the LRCLIB lyrics server, for the tests.

It speaks the documented endpoints (get, search, request-challenge, publish),
checks the proof of work and the publish token, and can be told to answer
badly: 404, 503 with Retry-After, malformed JSON, a 50 MB body, a stalled
connection, a wrong content type, a server error, a redirect to another
scheme.

Usage: lrclib_server.py PORTFILE RECORDS.json [--tls CERT KEY]
It listens on a free loopback port, writes the port into PORTFILE, and runs
until killed. Control (plain JSON over the same port):
  POST /control/fault    {"mode": ..., "count": n, "retryAfter": s}
                         modes: none 404 503 malformed huge stall wrongtype
                         500 redirect expired (every publish token is
                         refused); count: how many answers (default all)
  POST /control/target   {"target": "64 hex digits"}
  GET  /control/log      every /api request so far (method, path, query,
                         headers, body)
  GET  /control/published  the publications taken
A track named "Falha" gets a server error on every request.
"""
import hashlib
import json
import secrets
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
STATE = {
    "records": [],
    "fault": {"mode": "none", "count": -1, "retryAfter": 1},
    # A sixteenth of the hashes on average: fast for tests.
    "target": "0fff" + "f" * 60,
    "challenges": {},  # prefix -> target
    "log": [],
    "published": [],
}


def matches(record, track, artist, album, duration):
    if record["trackName"].lower() != track.lower():
        return False
    if record["artistName"].lower() != artist.lower():
        return False
    if album and (record.get("albumName") or "").lower() != album.lower():
        return False
    if duration is not None and record.get("duration") is not None:
        if abs(record["duration"] - duration) > 2:
            return False
    return True


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", content_type="application/json", headers=None):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def fault(self):
        """Answers with the fault in force; True when it did."""
        with LOCK:
            f = STATE["fault"]
            mode = f["mode"]
            if mode in ("none", "expired") or f["count"] == 0:
                return False
            if f["count"] > 0:
                f["count"] -= 1
            retry = f["retryAfter"]
        if mode == "404":
            self.answer(404, {"code": 404, "name": "TrackNotFound",
                              "message": "Failed to find specified track"})
        elif mode == "503":
            self.answer(503, b"busy", "text/plain", {"Retry-After": str(retry)})
        elif mode == "500":
            self.answer(500, {"code": 500, "name": "ServerError",
                              "message": "Something\n<b>broke</b>"})
        elif mode == "malformed":
            self.answer(200, b'{"id": 1, "trackName": "Broken", "syncedLyrics": "[00:0')
        elif mode == "wrongtype":
            self.answer(200, b"<html><body>Welcome to the hotel wifi</body></html>",
                        "text/html; charset=utf-8")
        elif mode == "redirect":
            self.answer(302, b"", None, {"Location": "file:///etc/hostname"})
        elif mode == "huge":
            size = 50 << 20
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            chunk = b"[" + b" " * (1 << 20)
            try:
                sent = 0
                while sent < size:
                    part = chunk[: min(len(chunk), size - sent)]
                    self.wfile.write(part)
                    sent += len(part)
            except (BrokenPipeError, ConnectionResetError):
                pass
        elif mode == "stall":
            # Takes the request and never answers (until the test ends).
            time.sleep(120)
        return True

    def logged(self, body=b""):
        url = urllib.parse.urlsplit(self.path)
        with LOCK:
            STATE["log"].append({
                "method": self.command,
                "path": url.path,
                "query": dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True)),
                "headers": {k: v for k, v in self.headers.items()},
                "body": body.decode("utf-8", "replace"),
            })
        return url

    def do_GET(self):
        if self.path == "/control/log":
            with LOCK:
                return self.answer(200, STATE["log"])
        if self.path == "/control/published":
            with LOCK:
                return self.answer(200, STATE["published"])
        url = self.logged()
        if self.fault():
            return
        q = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        with LOCK:
            records = list(STATE["records"])
        if q.get("track_name") == "Falha":  # a track whose every request fails
            return self.answer(500, {"code": 500, "name": "ServerError", "message": "Database down"})
        if url.path == "/api/get":
            if not q.get("track_name") or not q.get("artist_name"):
                return self.answer(400, {"code": 400, "name": "ValidationError",
                                         "message": "track_name and artist_name are required"})
            duration = float(q["duration"]) if q.get("duration") else None
            for r in records:
                if matches(r, q["track_name"], q["artist_name"], q.get("album_name"), duration):
                    return self.answer(200, r)
            return self.answer(404, {"code": 404, "name": "TrackNotFound",
                                     "message": "Failed to find specified track"})
        if url.path == "/api/search":
            found = []
            for r in records:
                if q.get("q"):
                    text = " ".join([r["trackName"], r["artistName"], r.get("albumName") or ""])
                    ok = all(w in text.lower() for w in q["q"].lower().split())
                elif q.get("track_name"):
                    ok = q["track_name"].lower() in r["trackName"].lower()
                    if q.get("artist_name"):
                        ok = ok and q["artist_name"].lower() in r["artistName"].lower()
                    if q.get("album_name"):
                        ok = ok and q["album_name"].lower() in (r.get("albumName") or "").lower()
                else:
                    return self.answer(400, {"code": 400, "name": "ValidationError",
                                             "message": "q or track_name is required"})
                if ok:
                    found.append(r)
            return self.answer(200, found[:20])
        return self.answer(404, {"code": 404, "name": "NotFound", "message": "No such endpoint"})

    def do_POST(self):
        body = self.body()
        if self.path.startswith("/control/"):
            data = json.loads(body or b"{}")
            with LOCK:
                if self.path == "/control/fault":
                    STATE["fault"] = {"mode": data.get("mode", "none"),
                                      "count": data.get("count", -1),
                                      "retryAfter": data.get("retryAfter", 1)}
                elif self.path == "/control/target":
                    STATE["target"] = data["target"]
            return self.answer(200, {})
        url = self.logged(body)
        if self.fault():
            return
        if url.path == "/api/request-challenge":
            prefix = secrets.token_hex(16)
            with LOCK:
                STATE["challenges"][prefix] = STATE["target"]
                target = STATE["target"]
            return self.answer(200, {"prefix": prefix, "target": target})
        if url.path == "/api/publish":
            token = self.headers.get("X-Publish-Token", "")
            prefix, _, nonce = token.partition(":")
            with LOCK:
                target = STATE["challenges"].pop(prefix, None)
                if STATE["fault"]["mode"] == "expired":
                    target = None  # as a challenge older than its five minutes
            digest = hashlib.sha256((prefix + nonce).encode()).digest()
            if target is None or not nonce or digest > bytes.fromhex(target):
                return self.answer(400, {"code": 400, "name": "IncorrectPublishTokenError",
                                         "message": "The provided publish token is incorrect"})
            if (self.headers.get("Content-Type") or "").split(";")[0] != "application/json":
                return self.answer(400, {"code": 400, "name": "ValidationError",
                                         "message": "JSON expected"})
            try:
                data = json.loads(body)
            except ValueError:
                return self.answer(400, {"code": 400, "name": "ValidationError",
                                         "message": "The body is no JSON"})
            for field, kind in [("trackName", str), ("artistName", str), ("albumName", str),
                                ("duration", (int, float)), ("plainLyrics", str),
                                ("syncedLyrics", str)]:
                if not isinstance(data.get(field), kind):
                    return self.answer(400, {"code": 400, "name": "ValidationError",
                                             "message": "Bad field " + field})
            with LOCK:
                STATE["published"].append(data)
                record = dict(data, id=1000 + len(STATE["published"]),
                              instrumental=not data["plainLyrics"] and not data["syncedLyrics"])
                STATE["records"].append(record)
            return self.answer(201, b"", None)
        return self.answer(404, {"code": 404, "name": "NotFound", "message": "No such endpoint"})


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that hangs up (as on a cancel) is no error here


def main():
    port_file, records = sys.argv[1], sys.argv[2]
    with open(records, encoding="utf-8") as f:
        STATE["records"] = json.load(f)
    server = Server(("127.0.0.1", 0), Handler)
    if len(sys.argv) >= 6 and sys.argv[3] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[4], sys.argv[5])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    import os
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
