"""A handheld, the frame meter between it and the viewer, and the viewer: the whole main job."""
import os
import time

from . import screen
from .framemeter import FrameMeter
from .handheld import Handheld
from .viewer import Viewer

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def build_dir():
    return os.environ.get("QUORVANT_BUILD", os.path.join(ROOT, "build"))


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

    def connect(self):
        before = len(self.meter.invocations())
        self.viewer.connect()
        self.meter.wait_for(lambda: len(self.meter.invocations()) > before and
                            self.meter.current().frames > 0, timeout=10)
        return self.meter.current()

    def mirror_difference(self, offset=(0, 0), timeout=10):
        """Compares the view with the handheld's screen, shifted by offset (the scroll
        position), in 16-bit colour. The handheld is shot before and after the view, at least
        two frames apart, so the view shows a frame captured between the two shots, and it must
        equal one of them: a blinking caret or the clock may change in between. Two shots that
        agree do not prove a quiet moment: the 200 ms poll makes the span longer than the
        caret's half period, so the caret may go off and on again and the view show it off.
        Returns (differing pixels, first differences) against the closer shot of the last try."""
        ox, oy = offset
        deadline = time.time() + timeout
        result = (None, [])
        while time.time() < deadline:
            before = self.handheld.grab()
            self.meter.wait_frames(2, timeout=3)
            view = self.viewer.grab_view()
            after = self.handheld.grab()
            if before.width != after.width:  # turned in between
                continue
            w = min(view.width, after.width - ox)
            h = min(view.height, after.height - oy)
            for shot in (after, before):
                where = []
                count = screen.differing_pixels(view, shot, 0, 0, ox, oy, w, h, where=where)
                if count == 0:
                    return (0, [])
                if shot is after or count < result[0]:
                    result = (count, where)
        return result
