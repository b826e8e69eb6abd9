# A loopback download server for the web update tests.
# Usage: updateserver.py http|https|ftp FOLDER [CERT KEY]
# Prints its port, then serves FOLDER until killed.
# http(s) paths: /files/NAME      the file with its Content-Length
#                /short/NAME      a Content-Length 100 bytes over the body, then the end
#                /chunked/NAME    chunked, without a Content-Length
#                /stall/NAME      the head and half the body, then nothing
#                /closed/NAME     the connection ends before any answer
#                anything else    404
# ftp: anonymous, read-only, the folder as its root.
import http.server, os, ssl, sys, time

mode, folder = sys.argv[1], sys.argv[2]

if mode == "ftp":
    import logging
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer
    logging.disable(logging.CRITICAL)
    auth = DummyAuthorizer()
    auth.add_anonymous(folder)
    FTPHandler.authorizer = auth
    FTPHandler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), FTPHandler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever()
    sys.exit(0)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        parts = self.path.split("/", 2)
        body = None
        if len(parts) == 3 and "/" not in parts[2] and parts[2] not in ("", ".", ".."):
            path = os.path.join(folder, parts[2])
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    body = f.read()
        kind = parts[1] if len(parts) == 3 else ""
        if kind == "closed":
            # The connection ends before any answer.
            self.close_connection = True
            return
        if body is None or kind not in ("files", "short", "chunked", "stall"):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if kind == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for i in range(0, len(body), 1000):
                piece = body[i:i + 1000]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
            return
        extra = 100 if kind == "short" else 0
        self.send_header("Content-Length", str(len(body) + extra))
        if kind == "short":
            self.send_header("Connection", "close")
        self.end_headers()
        if kind == "stall":
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            time.sleep(120)
            return
        self.wfile.write(body)
        if kind == "short":
            self.close_connection = True

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
server.handle_error = lambda *args: None  # clients that hang up are expected
if mode == "https":
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
