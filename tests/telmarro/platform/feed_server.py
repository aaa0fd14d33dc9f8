#!/usr/bin/env python3
"""A loopback HTTP(S) server for the update tests.

Writes its port to --port-file once it listens on 127.0.0.1, and appends one line per request to
--log: the path and the Accept header. Routes:
  /status/CODE        CODE with the body {"status": CODE}
  /size/N             200 with an N-byte body (a JSON string), Content-Length set
  /stream/N           200 with N bytes and no Content-Length (the body ends when the server closes)
  /endless            200 that never stops sending
  /retry/VALUE        503 with "Retry-After: VALUE" (VALUE percent-decoded)
  /redirect[/CODE]    302 (or CODE) to /status/200
  /hang               accepts the request and never answers
  /held               answers as /feed, but only once /release was asked for
  /dribble            200 with a Content-Length of 65536 and one byte every 50 ms; once /release
                      was asked for, the rest at once
  /release            lets every /held and /dribble request go on (204)
  /feed               200 with a feed offering version --version of "orvane"; when --record is
                      given, the feed also holds that file's content as read during the request
"""
import argparse
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def note(self):
        with self.server.log_lock, open(self.server.args.log, "a") as log:
            log.write(f"{self.path} accept={self.headers.get('Accept')}\n")

    def reply(self, code, body, headers=(), length=True):
        self.send_response(code)
        self.send_header("Content-Type", "application/json")
        for name, value in headers:
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.note()
        parts = self.path.split("/")
        route = parts[1] if len(parts) > 1 else ""
        arg = urllib.parse.unquote(parts[2]) if len(parts) > 2 else ""
        if route == "status":
            self.reply(int(arg), json.dumps({"status": int(arg)}).encode())
        elif route in ("size", "stream"):
            n = int(arg)
            self.reply(200, b'"' + b"a" * (n - 2) + b'"', length=(route == "size"))
        elif route == "endless":
            self.send_response(200)
            self.end_headers()
            chunk = b" " * 65536
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:
                pass
        elif route == "retry":
            self.reply(503, b"{}", headers=[("Retry-After", arg)])
        elif route == "redirect":
            self.reply(int(arg or 302), b"{}", headers=[("Location", "/status/200")])
        elif route == "hang":
            time.sleep(3600)
        elif route == "release":
            self.server.released.set()
            self.send_response(204)
            self.end_headers()
        elif route == "held":
            self.server.released.wait()
            try:
                self.feed()
            except OSError:
                pass
        elif route == "dribble":
            self.dribble()
        elif route == "feed":
            self.feed()
        else:
            self.reply(404, b"{}")

    def dribble(self):
        size = 65536
        self.send_response(200)
        self.send_header("Content-Length", str(size))
        self.end_headers()
        try:
            sent = 0
            while sent < size and not self.server.released.wait(0.05):
                self.wfile.write(b" ")
                self.wfile.flush()
                sent += 1
            self.wfile.write(b" " * (size - sent))
        except OSError:
            pass

    def feed(self):
        feed = {"orvane": {"version": self.server.args.version, "page": "/orvane"}}
        if self.server.args.record:
            try:
                with open(self.server.args.record, "rb") as record:
                    feed["seen_record"] = record.read().decode("utf-8", "replace")
            except OSError:
                feed["seen_record"] = None
        self.reply(200, json.dumps(feed).encode())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--record")
    parser.add_argument("--version", default="0.5.0")
    args = parser.parse_args()

    ThreadingHTTPServer.daemon_threads = True
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.args = args
    server.log_lock = threading.Lock()
    server.released = threading.Event()
    open(args.log, "a").close()
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    temporary = args.port_file + ".partial"
    with open(temporary, "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(temporary, args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
