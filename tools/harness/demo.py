"""The main job, run by scripts/demo.sh: the emulated handheld, the frame meter and
Quorvant.exe as the end-to-end tests' session starts them.

With a usable display (DISPLAY reachable, CI not set) the viewer opens there and the user
works it; closing the viewer stops everything. Without one the viewer runs in a Wine virtual
desktop on its own Xvfb: File > Connect, two taps on the demo's button, a tap in its text box,
typed text and a stroke in its drawing area, all as X input in the view, the view scrolled to
each of them first when the handheld's screen is larger than the view; a check that the stroke
landed on the handheld where the view drew it, then that the view shows the handheld,
screenshots of the viewer's window and of the handheld's screen, the viewer closed, and a
summary. A size it cannot serve is refused before anything starts.
"""
import argparse
import os
import re
import subprocess
import sys
import time

from .session import Session, build_dir
from .stopping import hold_stops, stop_on_signals
from .waiting import wait_until

# The sizes the demo serves, per side: the smallest Pocket PC screen side (its controls and
# drawing area fit from there), up to the viewer's largest frame (MAX_FRAME_SIDE in
# common/FrameCodec.h).
SMALLEST_SIDE, LARGEST_SIDE = 240, 4096
# Wine truncates when it turns the stroke's 0..65535 coordinates back into pixels.
STROKE_TOLERANCE = 1


def handheld_size(text):
    """(width, height) of a WIDTHxHEIGHT the demo serves; ValueError with one line that
    names the accepted range otherwise."""
    # As the handheld's launcher takes it: ASCII digits, no leading zero.
    match = re.fullmatch(r"([1-9][0-9]*)x([1-9][0-9]*)", text)
    if match:
        size = int(match.group(1)), int(match.group(2))
        if all(SMALLEST_SIDE <= side <= LARGEST_SIDE for side in size):
            return size
    raise ValueError("--size takes WIDTHxHEIGHT with each side from %d to %d (for example 240x320), not '%s'"
                     % (SMALLEST_SIDE, LARGEST_SIDE, text))


def stroke_error(trail, asked, tolerance=STROKE_TOLERANCE):
    """Why the handheld's trail of a stroke (its points from press to release) is not the
    stroke asked for (the points the viewer was asked to draw, in handheld pixels, press to
    release); None when it is. The trail must begin at the first point and end at the last,
    and each of its points must lie within tolerance of an asked point. Moves that reach the
    handheld while it is busy merge, so it may skip asked points; and Wine's pointer on the
    handheld steps back to the point before after most moves, so the order is not checked."""
    def near(p, q):
        return abs(p[0] - q[0]) <= tolerance and abs(p[1] - q[1]) <= tolerance

    if not trail:
        return "the stroke left no points on the handheld"
    stray = [p for p in trail if not any(near(p, q) for q in asked)]
    examples = sorted(set(stray), key=stray.index)[:3]
    if near(trail[0], asked[0]) and near(trail[-1], asked[-1]) and not stray:
        return None
    return ("the stroke landed on the handheld from %s to %s (%d of its %d points away from the stroke "
            "asked, e.g. %s), where the viewer was asked to draw it from %s to %s through %s "
            "(handheld pixels, within %d pixel)"
            % (trail[0], trail[-1], len(stray), len(trail), examples, asked[0], asked[-1], asked, tolerance))


def usable_display():
    if os.environ.get("CI") or not os.environ.get("DISPLAY"):
        return None
    probe = subprocess.run(["xdotool", "getdisplaygeometry"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    return os.environ["DISPLAY"] if probe.returncode == 0 else None


def summary(meter):
    s = meter.stats()
    print("Frames received: %d over %d connection(s)" % (s["frames"], s["connections"]))
    if s["frames"]:
        print("Compressed bytes per frame: %.0f on average (%d bytes in all)"
              % (s["bytes_per_frame"], s["compressed_bytes"]))
    print("Input records sent to the handheld: %d" % s["inputs"])
    if s["last_size"]:
        print("Frame size: %dx%d" % tuple(s["last_size"]))


def centre(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


def visible_part(rect, offset, client):
    """The part of rect (handheld pixels) that a view of size client scrolled to offset shows."""
    x, y, w, h = rect
    (ox, oy), (cw, ch) = offset, client
    left, top = max(x, ox), max(y, oy)
    right, bottom = min(x + w, ox + cw), min(y + h, oy + ch)
    return left, top, right - left, bottom - top


def headless(s, out):
    hh, v = s.handheld, s.viewer
    print("No usable display: running headless on Xvfb %s (handheld on %s)." % (v.display, hh.display))
    s.connect()
    d = hh.demo()
    taps_before = d["taps"]
    v.foreground()
    print("Handheld screen %dx%d, the viewer's view %dx%d." % (d["screen"] + s.view_size()))

    def tap(rect):
        """A tap in the middle of what the view shows of rect, with the view scrolled to it
        first: a control wider than the view has its middle out of sight."""
        ox, oy = s.show(rect)
        x, y = centre(visible_part(rect, (ox, oy), s.view_size()))
        v.click(x - ox, y - oy)

    # Two taps on the button (further apart than a double click), a tap in the text box and a
    # few keys, a stroke across the drawing area.
    tap(d["button"])
    hh.wait_demo(lambda now: now["taps"] == taps_before + 1)
    time.sleep(0.8)  # at least this far apart, or the two taps make a double click
    tap(d["button"])
    hh.wait_demo(lambda now: now["taps"] == taps_before + 2)
    tap(d["edit"])
    v.type_text("Hello from Quorvant")
    hh.wait_demo(lambda now: now["text"].endswith("Hello from Quorvant"))
    # The stroke runs across what the view shows of the drawing area, from bottom left to top
    # right; a press outside the view would never reach the handheld.
    offset = s.show(d["sketch"])
    if offset != (0, 0):
        print("View scrolled to (%d, %d) for the drawing area." % offset)
    x, y, w, h = visible_part(d["sketch"], offset, s.view_size())
    ox, oy = offset
    points = [(x - ox + 12 + i * (w - 24) // 12, y - oy + h - 12 - i * (h - 24) // 12) for i in range(13)]
    presses = hh.demo()["presses"]
    s.drag(points)
    # Where the stroke landed, wherever that is: a stroke drawn off the drawing area would
    # never be counted there. The release comes at the last point.
    landed = hh.wait_demo(lambda now: now["presses"] == presses + 1, "the stroke's release on the handheld")
    error = stroke_error(landed["trail"], [(px + ox, py + oy) for px, py in points + points[-1:]])
    if error:
        raise AssertionError(error)
    print("The stroke landed where it was drawn: from %s to %s on the handheld."
          % (landed["trail"][0], landed["trail"][-1]))
    hh.wait_demo(lambda now: now["strokes"] == d["strokes"] + 1)
    # The view shows the stroke once a frame taken after it has arrived, and all of it equals
    # the handheld's screen from the scroll position.
    frames = s.meter.total_frames()
    wait_until(lambda: s.meter.total_frames() >= frames + 2, "two frames after the stroke")
    count, where = s.mirror_difference(offset)
    if count:
        raise AssertionError("the view differs from the handheld's screen in %d pixels, e.g. %s" % (count, where[:5]))

    viewer_png, handheld_png = os.path.join(out, "viewer.png"), os.path.join(out, "handheld.png")
    v.save_png(viewer_png)
    hh.save_png(handheld_png)
    # Closing the frame ends the connection and the program, with exit code 1 (the frame ends
    # the message loop with that code).
    code = v.close_window()
    d = hh.demo()
    print("Screenshots: %s (the viewer) and %s (the handheld's own screen)" % (viewer_png, handheld_png))
    print('Taps counted on the handheld: %d -> %d; its text box: "%s"' % (taps_before, d["taps"], d["text"]))
    print("Viewer exit code: %d" % code)
    summary(s.meter)
    return 0


def interactive(s):
    print("Handheld %s on display %s; the viewer opens on %s." % (s.handheld.state["QV_HANDHELD_SIZE"],
                                                                 s.handheld.display, s.viewer.display))
    print("Choose File > Connect, then tap, drag and type in the view. Close the viewer to stop.")
    s.viewer.proc.wait()
    summary(s.meter)
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--size", default="240x320",
                    help="the handheld's screen, WIDTHxHEIGHT, each side from %d to %d" % (SMALLEST_SIDE, LARGEST_SIDE))
    ap.add_argument("--check-size", action="store_true",
                    help="only check --size, so that a script refuses it before building anything")
    ap.add_argument("--name", default="demo",
                    help="names the run's prefixes and its folder in the build tree, so that a test's "
                         "run meets no other")
    args = ap.parse_args()
    try:
        handheld_size(args.size)
    except ValueError as e:
        print("demo: %s" % e, file=sys.stderr)
        return 2
    if args.check_size:
        return 0
    out = os.path.join(build_dir(), args.name)
    os.makedirs(out, exist_ok=True)
    for name in ("viewer.png", "handheld.png"):
        if os.path.exists(os.path.join(out, name)):
            os.remove(os.path.join(out, name))
    display = usable_display()
    stop_on_signals()
    s = Session(size=args.size, name=args.name, viewer_display=display, viewer_desktop=display is None)
    try:
        return interactive(s) if display else headless(s, out)
    finally:
        hold_stops()
        s.stop()


if __name__ == "__main__":
    sys.exit(main())
