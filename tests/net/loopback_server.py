#!/usr/bin/python3
"""A scripted HTTP server on 127.0.0.1 for the network tests.

Usage: loopback_server.py SCENARIO.json LOG.jsonl [CERTIFICATE.pem KEY.pem]
With a certificate and key it speaks https. Prints the port it listens on, then serves until stdin closes. The scenario
maps a path to an answer: {"status", "headers": [[name, value]...], "body"
(text), "body_bytes" (a count of 'x') or "file" (a file's bytes), "delay" (seconds before answering),
"chunk" and "chunk_delay" (send the body slowly), "length" (a Content-Length
that may lie)}, or {"sequence": [answer, ...]} for the first, second...
calls (the last repeats). Unknown paths get 404; a proxy's CONNECT is logged
and refused with 404. Every request is appended to the log as
one JSON line: method, path, headers in order, body."""
import http.server
import json
import socketserver
import ssl
import sys
import threading
import time

scenario = json.load(open(sys.argv[1]))
log_path = sys.argv[2]
log_lock = threading.Lock()
calls = {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        with log_lock, open(log_path, "a", encoding="utf-8") as log:
            log.write(json.dumps({"method": self.command, "path": self.path,
                                  "headers": [[k, v] for k, v in self.headers.items()],
                                  "body": body.decode("utf-8", "replace")}, ensure_ascii=False) + "\n")
        path = self.path.split("?")[0]
        with log_lock:
            calls[path] = calls.get(path, 0) + 1
            count = calls[path]
        answer = scenario.get(path, {"status": 404, "body": "{}"})
        if "sequence" in answer:
            answer = answer["sequence"][min(count, len(answer["sequence"])) - 1]
        time.sleep(answer.get("delay", 0))
        if "body_bytes" in answer:
            payload = b"x" * answer["body_bytes"]
        elif "file" in answer:
            payload = open(answer["file"], "rb").read()
        else:
            payload = answer.get("body", "").encode("utf-8")
        try:
            self.send_response(answer.get("status", 200))
            for name, value in answer.get("headers", []):
                self.send_header(name, value)
            self.send_header("Content-Length", str(answer.get("length", len(payload))))
            self.end_headers()
            chunk = answer.get("chunk", 0)
            if chunk:
                for i in range(0, len(payload), chunk):
                    self.wfile.write(payload[i:i + chunk])
                    self.wfile.flush()
                    time.sleep(answer.get("chunk_delay", 0))
            else:
                self.wfile.write(payload)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    do_GET = do_POST = do_PUT = do_DELETE = do_CONNECT = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 4:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
server.shutdown()
