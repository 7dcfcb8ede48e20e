"""A handheld, the frame meter between it and the viewer, and the viewer: the whole main job."""
import os
import time

from . import screen
from .framemeter import FrameMeter
from .handheld import Handheld
from .viewer import Viewer
from .waiting import DEFAULT_TIMEOUT, WaitTimeout, hopeless, unwatch, wait_until, watch

# Frames in a row, all of one size other than the handheld's screen, after which no frame of
# the screen's size is awaited any more: each frame is captured at the size the screen has when
# it is asked for, so only the frame in flight at a rotation may lag.
SIZE_MISMATCH_FRAMES = 10

# The service closes its end of a call's stream before it counts the call finished; after that
# only the close's way through the meter is left, which this bounds with room for a loaded machine.
DEVICE_CLOSE_AFTER_CALL = 15.0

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
        self._mismatch = None
        try:
            self.handheld = Handheld(ROOT, build, size, name=name + "-handheld")
            self.meter = FrameMeter(self.handheld.port, keep_frames=keep_frames)
            self.viewer = Viewer(build, self.meter.port, prefix_name=name + "-viewer",
                                 display=viewer_display, desktop=viewer_desktop)
        except BaseException:  # a stop while starting too (Ctrl+C, a stop signal)
            self.stop()
            raise
        # Every wait made while the session runs ends once its viewer or its frames fail.
        watch(self.hopeless)

    def hopeless(self):
        """Why nothing awaited of the viewer and the handheld can come any more, or None: a
        broken frame reply (the viewer may be stuck reading it), the viewer ended or faulted,
        or frames that keep another size than the handheld's screen."""
        for conn in self.meter.invocations():
            if conn.fault:
                return "the handheld's frame reply on connection %d is broken, %s" % (conn.number, conn.fault)
        reason = self.viewer.gone()
        if reason:
            return reason
        return self._frames_of_another_size()

    def no_more_frames(self):
        """Why the meter's current connection will carry no further frame, or None: a wait for
        frames gives this as its gone check."""
        conn = self.meter.current()
        if conn is None:
            return "no connection has been made through the meter"
        if conn.viewer_closed_at is not None:
            return "the viewer has closed its connection %d" % conn.number
        if conn.device_closed_at is not None:
            return "the handheld has closed connection %d" % conn.number
        return None

    def _frames_of_another_size(self):
        conn = self.meter.current()
        try:
            screen = tuple(self.handheld.demo()["screen"])
        except (OSError, ValueError, KeyError):  # being rewritten just now
            return None
        if conn is None or conn.last_size is None or tuple(conn.last_size) == screen:
            self._mismatch = None
            return None
        seen = (conn, tuple(conn.last_size), screen)
        if self._mismatch is None or self._mismatch[0] != seen:
            self._mismatch = (seen, conn.frames)
            return None
        if conn.frames - self._mismatch[1] < SIZE_MISMATCH_FRAMES:
            return None
        return ("the handheld's screen is %dx%d, but the last %d frames were %dx%d"
                % (screen + (conn.frames - self._mismatch[1] + 1,) + tuple(conn.last_size)))

    def stop(self):
        unwatch(self.hopeless)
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

    def wait_device_side_ended(self, conn, finished):
        """Waits for the service to count conn's call finished (finished + 1), then for the
        device's end of its stream to be seen closed: a stream left open after its call has
        ended is never closed."""
        hh = self.handheld
        wait_until(lambda: hh.status()["finished"] == finished + 1, "the device side's call to end")
        wait_until(lambda: conn.device_closed_at is not None,
                   "the device end to close after its call ended", timeout=DEVICE_CLOSE_AFTER_CALL)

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
        began = time.monotonic()
        deadline = began + timeout
        result = (None, [])

        def give_up_if_hopeless():
            reason = hopeless(self.no_more_frames)
            if reason:
                raise WaitTimeout("gave up comparing the view with the handheld after %.1f s: %s; last: %r"
                                  % (time.monotonic() - began, reason, result))

        while time.monotonic() < deadline:
            give_up_if_hopeless()
            client = self.laid_out_client()
            start = self.meter.total_frames()
            shots = [self.handheld.grab()]
            while self.meter.total_frames() < start + 2 and time.monotonic() < deadline:
                give_up_if_hopeless()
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
