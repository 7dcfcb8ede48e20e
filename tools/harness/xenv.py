"""Own X displays, Wine prefixes and wineservers, through tools/wine-env.sh (the one
implementation the shell scripts source); everything started here is stopped by pid."""
import os
import signal
import subprocess
import time

WINE_ENV_SH = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "wine-env.sh")


def _wine_env(*args, env=None, stdout=subprocess.DEVNULL):
    return subprocess.run(["bash", WINE_ENV_SH] + list(args), env=env, stdin=subprocess.DEVNULL,
                          stdout=stdout, check=True)


def _read_wine_env():
    out = _wine_env("env", stdout=subprocess.PIPE).stdout.decode()
    return dict(line.split("=", 1) for line in out.splitlines() if "=" in line)


WINE_ENV = _read_wine_env()


def _stop(proc, timeout=5):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def winpath(path):
    """The Windows form of a path under / (Wine's Z: drive)."""
    return _wine_env("winpath", path, stdout=subprocess.PIPE).stdout.decode()


class Xvfb:
    """An Xvfb on a display number it picks itself as free."""

    def __init__(self, geometry="1024x768"):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(["bash", WINE_ENV_SH, "xvfb", geometry, str(write_fd)],
                                     pass_fds=(write_fd,), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 60
        with os.fdopen(read_fd, "rb") as f:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                chunk = f.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            _stop(self.proc)
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def stop(self):
        _stop(self.proc)


def prefix_env(prefix, display):
    env = dict(os.environ)
    env.update(WINE_ENV)
    env["WINEPREFIX"] = prefix
    env["DISPLAY"] = display
    return env


def prefix_init(prefix, desktop_size=None):
    """A ready 32-bit prefix, made from the template of its folder unless it is already
    whole; with a size, its programs run in a virtual desktop of that size."""
    _wine_env("prefix", prefix, *([desktop_size] if desktop_size else []))


class WineServer:
    """A persistent wineserver for one prefix of ours, so every program start is quick."""

    def __init__(self, prefix, display):
        self.prefix = prefix
        self.env = prefix_env(prefix, display)
        self.proc = subprocess.Popen(["bash", WINE_ENV_SH, "wineserver", prefix], env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        _wine_env("wineserver-ready", prefix, env=dict(self.env, QV_DISPLAY=display))

    def stop(self):
        _wine_env("prefix-stop", self.prefix, env=self.env)
        _stop(self.proc)


def process_running(pid):
    """Whether the process exists and has not ended (an ended one may wait to be reaped)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            state = f.read().rpartition(")")[2].split()[0]
    except (OSError, IndexError):
        return False
    return state not in ("Z", "X")


def kill_pid(pid, sig=signal.SIGKILL):
    try:
        os.kill(pid, sig)
    except ProcessLookupError:
        pass


stop_process = _stop
