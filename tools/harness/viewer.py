"""Quorvant.exe in a Wine prefix and on an X display of its own, with a driver beside it."""
import os
import subprocess

from . import screen
from .driver import Driver
from .waiting import wait_until
from .xenv import WineServer, Xvfb, prefix_env, prefix_init, stop_process

WM_CLOSE, WM_COMMAND, WM_VSCROLL, WM_HSCROLL = 0x0010, 0x0111, 0x0115, 0x0114
ID_FILE_CONNECT, ID_FILE_DISCONNECT, ID_EDIT_COPY, ID_APP_EXIT = 32775, 32776, 57634, 57665
SB_BOTTOM, SB_TOP, SB_LINEDOWN = 7, 6, 1


class Viewer:
    """With display given, the viewer opens on that display (a user's) instead of an Xvfb of
    its own. With desktop set, it runs in a Wine virtual desktop filling the display, where
    Wine draws its caption and frame as a window manager would."""

    def __init__(self, build, service_port, geometry="1024x768", prefix_name="e2e-viewer",
                 display=None, desktop=False):
        self.bin = os.path.join(build, "bin")
        self.x = None if display else Xvfb(geometry)
        self.display = display or self.x.display
        self.server = self.proc = self.driver = None
        self.closing = False  # set once the window is closed on purpose
        try:
            self.prefix = os.path.join(build, "wine", prefix_name)
            prefix_init(self.prefix, geometry if desktop else None)
            self.server = WineServer(self.prefix, self.display)
            self.env = prefix_env(self.prefix, self.display)
            self.env["QUORVANT_RAPI_PORT"] = str(service_port)
            # Where the viewer's fault recorder writes: the tests drive the viewer with sent
            # messages, and Wine 8 swallows a fault inside a handler reached that way.
            self.crash_record_path = os.path.join(self.prefix, "crash-record.txt")
            if os.path.exists(self.crash_record_path):
                os.remove(self.crash_record_path)
            self.env["QV_CRASH_RECORD"] = self.crash_record_path
            self.proc = subprocess.Popen(["wine", os.path.join(self.bin, "Quorvant.exe")], env=self.env,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
            self.driver = Driver(os.path.join(self.bin, "QvDriver.exe"), self.env)
            self.refresh(60000)
            self.driver.ask("guard", self.pid)
            # The frame lays its view out after creation; wait until the view has its size.
            wait_until(lambda: self.refresh()["client"][2] > self.client[0], "the viewer's view to get its size")
        except BaseException:
            self.stop()
            raise

    # --- windows -------------------------------------------------------------------
    def refresh(self, timeout_ms=0):
        w = self.driver.viewer(timeout_ms)
        self.frame, self.view, self.pid, self.client = w["frame"], w["view"], w["pid"], w["client"]
        self.bars, self.framed = w["bars"], w["framed"]
        return w

    def client_size(self):
        l, t, r, b = self.refresh()["client"]
        return r - l, b - t

    def laid_out_for(self, picture):
        """The view's client rectangle (screen coordinates) when the view is laid out for a
        picture of that size (width, height): a scroll bar shows exactly along each side where
        the picture is larger than the client area, and the view's border and bars take what
        they should. None while the frame is still laying it out, as it does after a frame of
        a new size, in steps (one bar can make the other needed)."""
        w = self.refresh()
        l, t, r, b = w["client"]
        hbar, vbar = w["bars"]
        if w["framed"] and hbar == (picture[0] > r - l) and vbar == (picture[1] > b - t):
            return w["client"]
        return None

    def post_command(self, command):
        self.driver.ask("post", self.frame, WM_COMMAND, command, 0)

    def send_command(self, command, timeout_ms=60000):
        self.driver.ask("send", self.frame, WM_COMMAND, command, 0, timeout_ms)

    def connect(self):
        # Sent, not posted: Connect waits for the link, and the answer means it has returned.
        self.send_command(ID_FILE_CONNECT)

    def poll(self, ticks):
        """Runs the view's poll tick that many times, each to its end."""
        self.driver.ask("timer", ticks)

    def disconnect(self):
        self.send_command(ID_FILE_DISCONNECT)

    def scroll_to_bottom_right(self):
        self.driver.ask("send", self.view, WM_VSCROLL, SB_BOTTOM, 0)
        self.driver.ask("send", self.view, WM_HSCROLL, SB_BOTTOM, 0)

    def scroll_from_origin(self, right, down):
        """Scrolls to the top-left corner, then that many arrow steps right and down, as
        clicks on the scroll bars' arrows do (each sent, so handled when this returns)."""
        for message, steps in ((WM_HSCROLL, right), (WM_VSCROLL, down)):
            self.driver.ask("send", self.view, message, SB_TOP, 0)
            for _ in range(steps):
                self.driver.ask("send", self.view, message, SB_LINEDOWN, 0)

    def place(self, x, y, w, h):
        self.driver.ask("place", self.frame, x, y, w, h)
        self.refresh()

    def foreground(self):
        self.driver.ask("foreground", self.frame)

    def running(self):
        return self.proc.poll() is None

    def gone(self):
        """Why the viewer can answer nothing any more (it ended unasked, or faulted), or None."""
        crash = self.crash_record()
        if crash:
            return "the viewer faulted: " + crash
        if self.proc is not None and not self.closing and self.proc.poll() is not None:
            return "the viewer ended with exit code %d" % self.proc.returncode
        return None

    def crash_record(self):
        """What the fault recorder wrote when the viewer faulted (it then ended), else None."""
        try:
            with open(self.crash_record_path) as f:
                return f.read().strip()
        except (AttributeError, OSError):
            return None

    # --- X input in the view (coordinates relative to the view's client area) --------
    def _xdotool(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True)

    def _screen(self, x, y):
        return self.client[0] + x, self.client[1] + y

    def click(self, x, y):
        self._xdotool("mousemove", *self._screen(x, y), "click", 1)

    def drag(self, points, forwarded):
        """Presses at the first point, moves through the others and releases; forwarded()
        returns once the viewer has sent on the step just made."""
        first = self._screen(*points[0])
        self._xdotool("mousemove", *first, "mousedown", 1)
        forwarded()
        for p in points[1:]:
            self._xdotool("mousemove", *self._screen(*p))
            forwarded()
        self._xdotool("mouseup", 1)

    def type_text(self, text):
        self._xdotool("type", "--delay", 60, text)

    def key(self, *names):
        self._xdotool("key", "--delay", 60, *names)

    # --- pictures ------------------------------------------------------------------
    def grab_view(self, client=None):
        """The view's client area as it shows (client, or where the view was last found)."""
        l, t, r, b = client or self.client
        return screen.grab(self.display, l, t, r - l, b - t)

    def window_rect(self):
        """The frame's window rectangle (caption and borders included), screen coordinates."""
        return next(w["rect"] for w in self.driver.windows() if w["hwnd"] == self.frame)

    def save_png(self, path):
        """The frame window as it shows, cropped out of the screen."""
        l, t, r, b = self.window_rect()
        screen.save_png(self.display, path, l, t, r - l, b - t)

    # --- end -----------------------------------------------------------------------
    def close_window(self, timeout=60):
        """Closes the frame as the close box does; returns the program's exit code."""
        self.closing = True
        self.driver.ask("post", self.frame, WM_CLOSE, 0, 0)
        return self.proc.wait(timeout)

    def stop(self):
        if self.driver:
            self.driver.close()
        if self.server:
            self.server.stop()
        stop_process(self.proc)
        if self.x:
            self.x.stop()
