"""A handheld, the frame meter between it and the viewer, and the viewer: the whole main job."""
import os
import time

from . import screen
from .framemeter import FrameMeter
from .handheld import Handheld
from .viewer import Viewer
from .waiting import DEFAULT_TIMEOUT, WaitTimeout, wait_until

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def build_dir():
    return os.environ.get("QUORVANT_BUILD", os.path.join(ROOT, "build"))


def arrow_scroll(start, length, total, client):
    """(steps, offset): the fewest arrow steps from the origin after which the most of the
    span start..start+length shows in a view of client pixels over a picture of total
    pixels. An arrow step moves a hundredth of the picture (at least a pixel) and stops at
    the last offset that still shows picture, as the view's scroll bars do."""
    last = max(0, total - client)
    line = max(1, total // 100)
    steps = -(-last // line)  # the step that reaches the last offset

    def offset(n):
        return min(n * line, last)

    def shown(o):
        return max(0, min(start + length, o + client) - max(start, o))

    best = max(shown(offset(n)) for n in range(steps + 1))
    n = next(n for n in range(steps + 1) if shown(offset(n)) == best)
    return n, offset(n)


class Session:
    """viewer_display and viewer_desktop go to the Viewer (a user's display; a virtual desktop)."""

    def __init__(self, size="240x320", name="e2e", keep_frames=False, viewer_display=None,
                 viewer_desktop=False):
        build = build_dir()
        self.handheld = self.meter = self.viewer = None
        try:
            self.handheld = Handheld(ROOT, build, size, name=name + "-handheld")
            self.meter = FrameMeter(self.handheld.port, keep_frames=keep_frames)
            self.viewer = Viewer(build, self.meter.port, prefix_name=name + "-viewer",
                                 display=viewer_display, desktop=viewer_desktop)
        except Exception:
            self.stop()
            raise

    def stop(self):
        for part in (self.viewer, self.meter, self.handheld):
            if part is not None:
                try:
                    part.stop()
                except Exception:  # stop what is left even if one part fails to stop
                    pass
        # A fault fails the run even when the test went on as if nothing had happened.
        crash = self.viewer.crash_record() if self.viewer is not None else None
        if crash:
            raise AssertionError("the viewer faulted: " + crash)

    def connect(self):
        before = len(self.meter.invocations())
        self.viewer.connect()
        wait_until(lambda: len(self.meter.invocations()) > before and self.meter.current().frames > 0,
                   "a new connection through the meter, with a first frame")
        return self.meter.current()

    def laid_out_client(self):
        """The view's client rectangle (screen coordinates) once the view is laid out for the
        frame that crossed last, read from the window: the frame shows its scroll bars a
        moment after the first frame of a size, and until then the view's size is not the one
        that its pixels are shown in."""
        size = self.meter.current().last_size or (0, 0)
        seen = []

        def laid_out():
            client = self.viewer.laid_out_for(size)
            seen[:] = [self.viewer.client, self.viewer.bars, self.viewer.framed]
            return client

        try:
            return wait_until(laid_out, "the view laid out for a %dx%d frame" % tuple(size))
        except WaitTimeout as e:
            raise WaitTimeout("%s; its client rectangle, scroll bars (horizontal, vertical) and "
                              "whether its border took them: %s" % (e, seen)) from None

    def view_size(self):
        l, t, r, b = self.laid_out_client()
        return r - l, b - t

    def show(self, rect):
        """Scrolls the view so that as much of rect (x, y, w, h in handheld pixels) shows as
        the view has room for, and returns the scroll position, once the view shows the
        handheld from there."""
        frame_w, frame_h = self.meter.current().last_size
        client_w, client_h = self.view_size()
        x, y, w, h = rect
        right, ox = arrow_scroll(x, w, frame_w, client_w)
        down, oy = arrow_scroll(y, h, frame_h, client_h)
        self.viewer.scroll_from_origin(right, down)
        count, where = self.mirror_difference((ox, oy))
        if count:
            raise AssertionError("the view scrolled to (%d, %d) does not show the handheld from there: "
                                 "%d pixels differ, e.g. %s" % (ox, oy, count, where[:5]))
        return ox, oy

    def drag(self, points):
        """A drag in the view, each step made once the meter has seen the one before it
        forwarded, so that no two moves merge however slowly the viewer runs."""
        sent = [len(self.meter.current().inputs)]

        def forwarded():
            sent[0] += 1
            wait_until(lambda: len(self.meter.current().inputs) >= sent[0],
                       "input record %d of the drag through the meter" % sent[0])

        self.viewer.drag(points, forwarded)

    def mirror_difference(self, offset=(0, 0), timeout=DEFAULT_TIMEOUT):
        """Compares the view with the handheld's screen, shifted by offset (the scroll
        position), in 16-bit colour. The view shows a frame taken a little before the view is
        shot, and the handheld's screen may change in between (a blinking caret, the clock).
        So the handheld is shot over the last two frames before the view and once after it,
        and the view must equal one of those shots. Returns (differing pixels, first
        differences) against the closest shot of the last try."""
        ox, oy = offset
        deadline = time.monotonic() + timeout
        result = (None, [])
        while time.monotonic() < deadline:
            client = self.laid_out_client()
            start = self.meter.total_frames()
            shots = [self.handheld.grab()]
            while self.meter.total_frames() < start + 2 and time.monotonic() < deadline:
                time.sleep(0.05)
                shots.append(self.handheld.grab())
            view = self.viewer.grab_view(client)
            shots.append(self.handheld.grab())
            if self.viewer.laid_out_for(self.meter.current().last_size) != client:
                continue  # laid out anew while its pixels were read
            best = None
            for shot in shots:
                if shot.width != shots[-1].width:
                    continue  # taken before the handheld turned
                w = min(view.width, shot.width - ox)
                h = min(view.height, shot.height - oy)
                where = []
                count = screen.differing_pixels(view, shot, 0, 0, ox, oy, w, h, where=where)
                if best is None or count < best[0]:
                    best = (count, where)
            result = best
            if result[0] == 0:
                return result
        if result[0] is None:
            raise AssertionError("the view was laid out anew each time its pixels were read")
        return result
