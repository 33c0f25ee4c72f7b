#!/usr/bin/env python3
"""Start-up time, memory and CPU of the tolvanic window fed by a receiver (1 Hz unless told).

    xvfb-run -a -s '-screen 0 800x600x24' bench/app/measure_window.py BUILD_DIR [--seconds 60] [--rate-hz 10]

The receiver is tools/nmea_replay on a pseudo-terminal mapped to COM1 (or, when that tool is
not built, a small feeder here that sends one burst of the sample recording per second). The
window gets its own settings file and working directory, with the data view shown, so the
figures include the busiest display mode.

Start to window shown: from the fork until the activation, which runs at the first show, has
created GPSDATA.txt (its last step). Memory: VmRSS after the run. CPU: user + system time
over the run, per minute.
"""
import argparse
import os
import pty
import signal
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SAMPLE = os.path.join(ROOT, "data", "sample-drive.nmea")
TICKS = os.sysconf("SC_CLK_TCK")


def bursts(path):
    """The recording's sentences grouped by fix time, as a receiver sends them."""
    groups, current, last_time = [], [], None
    with open(path, "rb") as f:
        for line in f:
            if line.startswith(b"#") or not line.strip():
                continue
            fields = line.split(b",")
            t = fields[1] if fields[0][3:6] in (b"GGA", b"RMC") else fields[5] if fields[0][3:6] == b"GLL" else None
            if t is not None and t != last_time and current:
                groups.append(b"".join(current))
                current = []
            if t is not None:
                last_time = t
            current.append(line.rstrip(b"\r\n") + b"\r\n")
    if current:
        groups.append(b"".join(current))
    return groups


def own_feeder(stop, rate):
    master, slave = pty.openpty()
    name = os.ttyname(slave)
    groups = bursts(SAMPLE)

    def run():
        i = 0
        while not stop.is_set():
            os.write(master, groups[i % len(groups)])
            i += 1
            stop.wait(1.0 / rate)

    threading.Thread(target=run, daemon=True).start()
    return name, (master, slave)


def start_feeder(build, stop, rate):
    replay = os.path.join(build, "tools", "nmea_replay", "nmea-replay")
    if not os.access(replay, os.X_OK):
        name, keep = own_feeder(stop, rate)
        return name, None, keep
    proc = subprocess.Popen([replay, SAMPLE, "--loop", "--rate-hz", f"{rate:g}"], stdout=subprocess.PIPE)
    name = proc.stdout.readline().decode().strip()
    return name, proc, None


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--rate-hz", type=float, default=1, help="bursts a second")
    args = ap.parse_args()
    args.build = os.path.abspath(args.build)
    program = os.path.join(args.build, "src", "app", "tolvanic")

    stop = threading.Event()
    device, feeder, _keep = start_feeder(args.build, stop, args.rate_hz)
    work = tempfile.mkdtemp(prefix="tolvanic-bench-")
    ini = os.path.join(work, "Belwyn.ini")
    with open(ini, "w") as f:
        f.write("[Belwyn]\nTolvanicPort=1\nTolvanicPortNo=COM1\nTolvanicShowData=1\nTolvanicBaud=9600\n")
    env = dict(os.environ, TOLVANIC_SETTINGS=ini, TOLVANIC_COM1=device,
               XDG_RUNTIME_DIR=tempfile.mkdtemp(prefix="tolvanic-run-"))
    capture = os.path.join(work, "GPSDATA.txt")

    t0 = time.monotonic()
    app = subprocess.Popen([program], cwd=work, env=env, stderr=subprocess.DEVNULL)
    while not os.path.exists(capture):
        if app.poll() is not None or time.monotonic() - t0 > 30:
            sys.exit("the window did not come up")
        time.sleep(0.0005)
    shown_ms = (time.monotonic() - t0) * 1000

    cpu_start, t_start = cpu_seconds(app.pid), time.monotonic()
    time.sleep(args.seconds)
    cpu_used = cpu_seconds(app.pid) - cpu_start
    elapsed = time.monotonic() - t_start
    rss = rss_mb(app.pid)
    log = os.path.join(work, "PosnLog.txt")
    lines = sum(1 for _ in open(log, "rb")) if os.path.exists(log) else 0

    app.send_signal(signal.SIGTERM)
    app.wait(timeout=20)
    stop.set()
    if feeder:
        feeder.terminate()
        feeder.wait()

    print(f"start to window shown: {shown_ms:.0f} ms")
    print(f"resident memory after {elapsed:.0f} s at {args.rate_hz:g} Hz: {rss:.1f} MB")
    print(f"CPU per minute at {args.rate_hz:g} Hz: {cpu_used * 60 / elapsed:.3f} s")
    print(f"(position log lines written: {lines}; exit status {app.returncode})")


if __name__ == "__main__":
    main()
