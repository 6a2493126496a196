#!/usr/bin/python3
"""A gateway that answers badly, for the tests of the notice calls' limits.

bad_gateway.py [CERT KEY] prints the port it listens on (127.0.0.1; over
TLS with the certificate and key when given), then answers every request by
the first segment of its path:
  ok       "100|ok", as a gateway that accepted
  trickle  a 200 reply of 1000 declared bytes, sent one byte every 0.2 s
  huge     a 200 reply of 400 MB in chunks (no length declared)
  declared a 200 reply that declares 400 MB and sends them
Each reply is made as it is sent; the gateway itself stays small.
"""
import socket
import ssl
import sys
import threading
import time

HUGE = 400 * 1024 * 1024
CHUNK = b"x" * 65536


def serve(conn):
    try:
        conn.settimeout(120)
        data = b""
        while b"\r\n\r\n" not in data:
            part = conn.recv(4096)
            if not part:
                return
            data += part
        mode = data.split(b" ", 2)[1].lstrip(b"/").split(b"/")[0].split(b"?")[0]
        if mode == b"ok":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 6\r\n\r\n100|ok")
        elif mode == b"trickle":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1000\r\n\r\n")
            for _ in range(1000):
                conn.sendall(b"1")
                time.sleep(0.2)
        elif mode == b"huge":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n")
            sent = 0
            while sent < HUGE:
                conn.sendall(b"%x\r\n" % len(CHUNK) + CHUNK + b"\r\n")
                sent += len(CHUNK)
            conn.sendall(b"0\r\n\r\n")
        elif mode == b"declared":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %d\r\n\r\n" % HUGE)
            sent = 0
            while sent < HUGE:
                conn.sendall(CHUNK)
                sent += len(CHUNK)
    except OSError:
        pass  # the client hung up, as it should
    finally:
        conn.close()


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    print(server.getsockname()[1], flush=True)
    if len(sys.argv) > 2:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
        server = context.wrap_socket(server, server_side=True)
    while True:
        try:
            conn, _ = server.accept()
        except (ssl.SSLError, OSError):
            continue  # a client that refused the certificate
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
