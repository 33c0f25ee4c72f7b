#!/usr/bin/env python3
"""Stand-ins for the station programs on the Linux side, for tolvanic-cli.exe under Wine.

  station_peer.py wsjtx PORT GRIDFILE
      A WSJT-X instance: heartbeats to 127.0.0.1:PORT until a Location comes back, checks the
      datagram (magic, schema, type, id), writes its grid to GRIDFILE, then sends a Status with
      that grid as its DE grid. Exit 0 when a Location came within the time allowed.
  station_peer.py js8call PORTFILE LOGFILE
      JS8Call's TCP API on 127.0.0.1 (its port written to PORTFILE): every STATION.SET_GRID is
      answered with STATION.GRID, the grid taken and the request's params, as JS8Call 2.2.0
      answers; each request's grid is appended to LOGFILE. Runs until killed.
  station_peer.py flood PORT RATE
      WSJT-X heartbeats to 127.0.0.1:PORT at RATE a second, until killed.
"""
import json
import socket
import struct
import sys
import time

MAGIC = 0xADBCCBDA
ID = b"WSJT-X"


def text(b):
    return struct.pack(">I", len(b)) + b


def header(msg_type):
    return struct.pack(">III", MAGIC, 2, msg_type) + text(ID)


def heartbeat():
    return header(0) + struct.pack(">I", 3) + text(b"2.6.1") + text(b"0d9b96")


def status(grid):
    null = struct.pack(">I", 0xFFFFFFFF)
    return (header(1) + struct.pack(">Q", 14074000) + text(b"FT8") + null + text(b"") + text(b"FT8")
            + b"\0\0\0" + struct.pack(">II", 1500, 1500) + text(b"G4XYZ") + text(grid) + null
            + b"\0" + null + b"\0\0" + struct.pack(">II", 0xFFFFFFFF, 15) + text(b"Default"))


def read_text(data, at):
    (n,) = struct.unpack_from(">I", data, at)
    at += 4
    return data[at:at + n], at + n


def location_grid(data):
    magic, schema, msg_type = struct.unpack_from(">III", data, 0)
    if magic != MAGIC or msg_type != 11 or schema not in (2, 3):
        raise ValueError("not a Location: %s" % data.hex())
    ident, at = read_text(data, 12)
    if ident != ID:
        raise ValueError("Location for another id: %r" % ident)
    grid, at = read_text(data, at)
    if at != len(data):
        raise ValueError("Location with bytes after its grid: %s" % data.hex())
    return grid.decode()


def wsjtx(port, grid_file):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    # Long enough that a slow turn of the console's loop does not bring a second heartbeat in
    # the same read as the Status, which would leave the "sent" state unsaid.
    s.settimeout(2.0)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        s.sendto(heartbeat(), ("127.0.0.1", port))
        try:
            data, _ = s.recvfrom(65536)
        except socket.timeout:
            continue
        grid = location_grid(data)
        with open(grid_file, "w") as f:
            f.write(grid + "\n")
        s.sendto(status(grid.encode()), ("127.0.0.1", port))
        return 0
    print("no Location within 30 s", file=sys.stderr)
    return 1


def js8call(port_file, log_file):
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(4)
    with open(port_file + ".tmp", "w") as f:
        f.write("%d\n" % server.getsockname()[1])
    import os
    os.rename(port_file + ".tmp", port_file)
    grid = "IO91"
    while True:
        client, _ = server.accept()
        client.settimeout(10)
        partial = b""
        try:
            while True:
                data = client.recv(4096)
                if not data:
                    break  # the link closed its side: JS8Call closes this one
                partial += data
                while b"\n" in partial:
                    line, partial = partial.split(b"\n", 1)
                    request = json.loads(line)
                    if request.get("type") != "STATION.SET_GRID":
                        continue
                    grid = request.get("value")
                    with open(log_file, "a") as f:
                        f.write(grid + "\n")
                    answer = {"type": "STATION.GRID", "value": grid, "params": request.get("params", {})}
                    client.sendall(json.dumps(answer, separators=(",", ":")).encode() + b"\n")
        except (socket.timeout, ConnectionError):
            pass
        client.close()


def flood(port, rate):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    beat = heartbeat()
    to = ("127.0.0.1", port)
    start = time.monotonic()
    sent = 0
    while True:
        for _ in range(1000):
            try:
                s.sendto(beat, to)
            except OSError:
                pass  # the socket's buffer is full: the datagram is lost, as UDP may
        sent += 1000
        ahead = sent / rate - (time.monotonic() - start)
        if ahead > 0:
            time.sleep(ahead)


if __name__ == "__main__":
    if sys.argv[1] == "flood":
        flood(int(sys.argv[2]), int(sys.argv[3]))
    if sys.argv[1] == "wsjtx":
        sys.exit(wsjtx(int(sys.argv[2]), sys.argv[3]))
    sys.exit(js8call(sys.argv[2], sys.argv[3]))
