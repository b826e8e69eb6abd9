#!/usr/bin/env python3
"""A loopback file server for the update tests: serves the files of a folder;
/short/<file> announces more bytes than it sends and closes, /hang/<any>
never answers, /huge/<N> sends N bytes of text with their length announced
and /endless/<N> the same without a length (the end is the connection's),
/status/<code>/<any> answers with that status code and no body,
/slow/<ms>/<file> answers as /<file> after <ms> milliseconds.
Usage: fileserver.py FOLDER [CERT KEY]; prints its port. With
RX_FILESERVER_LOG set, each request's path is appended to that file, and
for /huge/ and /endless/ a line "sent <bytes>" once the body ends or the
client has gone."""
import http.server
import os
import ssl
import sys
import time

folder = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        log = os.environ.get("RX_FILESERVER_LOG")
        if log:
            with open(log, "a") as f:
                f.write(self.path + "\n")
        if self.path.startswith("/slow/"):
            parts = self.path.split("/", 3)
            time.sleep(int(parts[2]) / 1000)
            self.path = "/" + (parts[3] if len(parts) > 3 else "")
        if self.path.startswith("/hang/"):
            time.sleep(3600)
            return
        if self.path.startswith("/status/"):
            self.send_response(int(self.path.split("/")[2]))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path.startswith(("/huge/", "/endless/")):
            self.send_big(int(self.path.rsplit("/", 1)[1]), self.path.startswith("/huge/"), log)
            return
        short = self.path.startswith("/short/")
        name = self.path[len("/short/"):] if short else self.path[1:]
        path = os.path.join(folder, os.path.basename(name))
        if not name or not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body) + (1000 if short else 0)))
        self.end_headers()
        self.wfile.write(body[: len(body) // 2] if short else body)
        if short:
            self.close_connection = True

    def send_big(self, total, announced, log):
        self.send_response(200)
        if announced:
            self.send_header("Content-Length", str(total))
        self.end_headers()
        chunk = b"; padding of a Driver.ini that never ends\n" * 1500
        sent = 0
        try:
            while sent < total:
                part = chunk[: total - sent]
                self.wfile.write(part)
                sent += len(part)
        except OSError:
            pass
        self.close_connection = True
        if log:
            with open(log, "a") as f:
                f.write("sent %d\n" % sent)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if len(sys.argv) == 4:
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
