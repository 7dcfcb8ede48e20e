"""Soak of the main job with real processes: many frames on one connection, then many
connect/disconnect cycles, with the GDI objects and kernel handles of both ends sampled as
they go. The viewer end is Quorvant.exe; the device end is the handheld's RAPI service
process, in which Pellisard.dll serves each connection. GDI objects are counted inside each
process by a probe the driver loads into it; handles come from the system handle table."""
import argparse
import sys
import time

from harness.session import Session
from harness.waiting import wait_until

TOLERANCE = 2  # a transient thread or socket may be open at the moment of a sample


def sample(s, label, viewer_pid, device_pid):
    vg, vh = s.viewer.driver.counts(viewer_pid)
    dg, dh = s.handheld.driver.counts(device_pid)
    return {"at": label, "frames": s.meter.total_frames(), "viewer_gdi": vg, "viewer_handles": vh,
            "device_gdi": dg, "device_handles": dh}


def print_table(title, rows):
    print("\n%s" % title)
    print("| %-8s | %7s | %10s | %14s | %10s | %14s |" % ("at", "frames", "viewer GDI", "viewer handles",
                                                          "device GDI", "device handles"))
    print("|%s|" % "|".join("-" * n for n in (10, 9, 12, 16, 12, 16)))
    for r in rows:
        print("| %-8s | %7d | %10d | %14d | %10d | %14d |" % (r["at"], r["frames"], r["viewer_gdi"],
                                                              r["viewer_handles"], r["device_gdi"],
                                                              r["device_handles"]))


def verdict(rows):
    """Flat when, after the first sample (warm-up), every count stays within the tolerance."""
    flat = True
    for key in ("viewer_gdi", "viewer_handles", "device_gdi", "device_handles"):
        values = [r[key] for r in rows[1:]] or [rows[0][key]]
        spread = max(values) - min(values)
        growth = rows[-1][key] - rows[1 if len(rows) > 1 else 0][key]
        ok = spread <= TOLERANCE
        flat = flat and ok
        print("  %-15s first %4d  last %4d  min %4d  max %4d  growth %+d  %s"
              % (key, rows[0][key], rows[-1][key], min(values), max(values), growth, "flat" if ok else "GROWS"))
    return flat


def wait_device_idle(s):
    wait_until(lambda: s.handheld.status()["active"] == 0, "no call running in the service")


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--frames", type=int, default=20000)
    ap.add_argument("--frame-step", type=int, default=500)
    ap.add_argument("--cycles", type=int, default=1000)
    ap.add_argument("--cycle-step", type=int, default=50)
    ap.add_argument("--size", default="240x320")
    args = ap.parse_args()

    s = Session(size=args.size, name="soak")
    try:
        s.connect()
        viewer_pid = s.viewer.pid
        device_pid = s.handheld.service_pid()
        started = time.time()

        rows = [sample(s, "start", viewer_pid, device_pid)]
        sent = 0
        while sent < args.frames:
            n = min(args.frame_step, args.frames - sent)
            s.viewer.driver.ask("timer", n)  # n synchronous poll ticks: n frame fetches
            sent += n
            rows.append(sample(s, str(sent), viewer_pid, device_pid))
        frames_time = time.time() - started
        conn = s.meter.current()
        print_table("Frames on one connection (%d ticks sent, %d frames crossed, %.1f s, %.0f bytes per frame)"
                    % (sent, conn.frames, frames_time, conn.compressed_bytes / max(conn.frames, 1)), rows)
        frames_flat = verdict(rows)

        s.viewer.disconnect()
        wait_device_idle(s)
        started = time.time()
        connections = len(s.meter.invocations())
        cycle_rows = [sample(s, "0", viewer_pid, device_pid)]
        done = 0
        while done < args.cycles:
            n = min(args.cycle_step, args.cycles - done)
            s.viewer.driver.ask("cycles", n)  # Connect, one tick, Disconnect; n times
            done += n
            wait_device_idle(s)
            cycle_rows.append(sample(s, str(done), viewer_pid, device_pid))
        cycles_time = time.time() - started
        opened = len(s.meter.invocations()) - connections
        print_table("Connect/disconnect cycles (%d cycles, %d connections opened, %.1f s)"
                    % (done, opened, cycles_time), cycle_rows)
        cycles_flat = verdict(cycle_rows)
        status = s.handheld.status()
        print("\nService census at the end: %d handles, %d modules, %d calls running, %d finished"
              % (status["handles"], status["modules"], status["active"], status["finished"]))
        ok = frames_flat and cycles_flat and opened == done and conn.frames >= sent
        print("\nsoak: %s" % ("counts stay flat" if ok else "COUNTS GROW or work went missing"))
        return 0 if ok else 1
    finally:
        s.stop()


if __name__ == "__main__":
    sys.exit(main())
