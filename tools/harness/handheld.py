"""The emulated handheld, started and stopped with emulator/handheld.sh as a user does, but
with a state file, prefix and port of its own, so that it never meets another one."""
import os
import socket
import struct
import subprocess

from . import screen
from .driver import Driver
from .waiting import WaitTimeout, wait_until
from .xenv import kill_pid, marked, prefix_env, process_running

MAGIC, OP_STATUS = 0x49505251, 3


def _read_env(path):
    values = {}
    with open(path) as f:
        for line in f:
            if "=" in line:
                key, value = line.strip().split("=", 1)
                values[key] = value
    return values


def launcher_leftovers(state_file):
    """Running processes that the launcher of this state file started, found by the mark it
    gives them in their environment (the state file's path): Xvfb, the wineserver and every
    Wine program of the handheld, whatever became of the state file."""
    return marked("QV_HANDHELD_OWNER=" + os.path.realpath(state_file))


def handheld_state_file(build, name):
    return os.path.join(build, "run", name, "state.env")


class Handheld:
    """port 0 lets the service take a free port."""

    def __init__(self, root, build, size="240x320", name="e2e-handheld", port=0):
        self.root, self.build = root, build
        self.bin = os.path.join(build, "bin")
        self.state_file = handheld_state_file(build, name)
        self.rundir = os.path.dirname(self.state_file)
        os.makedirs(self.rundir, exist_ok=True)
        self.launcher_env = dict(os.environ, QUORVANT_BUILD=build, QUORVANT_RAPI_PORT=str(port),
                                 QUORVANT_HANDHELD_STATE=self.state_file,
                                 QUORVANT_HANDHELD_PREFIX=os.path.join(build, "wine", name))
        self._driver = None
        try:
            started = self.run("start", size)
        except BaseException:
            # A start cut off by a stop here was killed before it could undo itself; its
            # state file says what it had started.
            self.run("stop")
            raise
        if started.returncode != 0:
            raise RuntimeError("handheld.sh start failed:\n" + started.stdout + started.stderr)
        try:
            self.read_state()
            self.display = self.state["QV_HANDHELD_DISPLAY"]
            self.prefix = self.state["QV_HANDHELD_PREFIX"]
            self.env = prefix_env(self.prefix, self.display)
        except BaseException:
            self.stop()
            raise

    def read_state(self):
        """What the launcher's state file says now (it changes when the service comes back)."""
        self.state = _read_env(self.state_file)
        self.port = int(self.state["QV_HANDHELD_PORT"])
        self.service_unix_pid = int(self.state["QV_HANDHELD_SERVICE_PID"])

    def run(self, *args, timeout=240):
        """emulator/handheld.sh with this handheld's state file and prefix; not checked."""
        return subprocess.run(["bash", os.path.join(self.root, "emulator", "handheld.sh")] + list(args),
                              env=self.launcher_env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=timeout)

    def _launcher(self, *args):
        done = self.run(*args)
        if done.returncode != 0:
            raise RuntimeError("handheld.sh %s failed:\n%s%s" % (" ".join(args), done.stdout, done.stderr))
        return done

    @property
    def driver(self):
        """QvDriver.exe in the handheld's prefix, started on first use."""
        if self._driver is None:
            self._driver = Driver(os.path.join(self.bin, "QvDriver.exe"), self.env)
        return self._driver

    def pids(self):
        """Unix pids of the handheld's Xvfb, wineserver, service and demo program."""
        return [int(self.state[k]) for k in ("QV_HANDHELD_XVFB_PID", "QV_HANDHELD_WINESERVER_PID",
                                             "QV_HANDHELD_SERVICE_PID", "QV_HANDHELD_DEMO_PID")]

    def leftovers(self):
        return launcher_leftovers(self.state_file)

    # --- what the demo program says about itself -------------------------------------
    def demo(self):
        """Screen size, taps, text, strokes, last key and control rectangles of the demo; its
        count of released left-button presses and the screen points of the last one, from
        press to release ("presses", "trail")."""
        out = {}
        with open(self.state["QV_HANDHELD_DEMO_STATE"], encoding="utf-8") as f:
            for line in f:
                key, _, rest = line.rstrip("\n").partition(" ")
                if key in ("button", "edit", "sketch", "screen"):
                    out[key] = tuple(int(v) for v in rest.split())
                elif key == "trail":
                    values = [int(v) for v in rest.split()]
                    out[key] = list(zip(values[::2], values[1::2]))
                elif key == "text":
                    out[key] = rest
                else:
                    out[key] = int(rest)
        return out

    def wait_demo(self, predicate, what="the demo's state to change"):
        """The demo's state once predicate(state) holds; fails, showing the last state, if it
        does not come."""
        last = [None]

        def matching():
            try:
                last[0] = self.demo()
            except (OSError, ValueError):  # being rewritten just now
                return None
            return last[0] if predicate(last[0]) else None

        try:
            return wait_until(matching, what)
        except WaitTimeout as e:
            raise WaitTimeout("%s; the demo's state: %r" % (e, last[0])) from None

    @property
    def size(self):
        return self.demo()["screen"]

    # --- the screen ----------------------------------------------------------------
    def grab(self):
        w, h = self.size
        return screen.grab(self.display, 0, 0, w, h)

    def save_png(self, path):
        w, h = self.size
        screen.save_png(self.display, path, 0, 0, w, h)

    def tap_directly(self, x, y):
        """A tap made on the handheld itself, not through the viewer."""
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1", "mousemove", "1", "1"],
                       env=self.env, check=True)

    def rotate(self):
        self._launcher("rotate")

    # --- the service ---------------------------------------------------------------
    def status(self):
        """(handles, modules, calls running, calls finished) as the service reports them."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=30) as s:
            s.sendall(struct.pack("<II", MAGIC, OP_STATUS))
            data = b""
            while len(data) < 20:
                chunk = s.recv(20 - len(data))
                if not chunk:
                    break
                data += chunk
            # The service has closed its end before the next query can count that socket.
            while s.recv(64):
                pass
        hr, handles, modules, active, finished = struct.unpack("<iIIII", data)
        return {"hr": hr, "handles": handles, "modules": modules, "active": active, "finished": finished}

    def service_pid(self):
        """The service's Windows process id, for the driver's counters."""
        return self.driver.pid("RapiService.exe")

    def kill_service(self):
        """Ends the service at once, as a crash would."""
        kill_pid(self.service_unix_pid)
        wait_until(lambda: not process_running(self.service_unix_pid), "the killed service to end")

    def restart_service(self, command="restart-service"):
        """Brings the service back through the launcher (restart-service, or start on the
        running handheld); returns the port it listens on."""
        self._launcher(command)
        self.read_state()
        return self.port

    def stop(self):
        """Stops the handheld; raises when handheld.sh stop fails."""
        if self._driver:
            self._driver.close()
            self._driver = None
        if os.path.exists(self.state_file):
            self._launcher("stop")
