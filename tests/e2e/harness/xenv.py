"""Own X displays, Wine prefixes and wineservers; everything started here is stopped by pid."""
import glob
import os
import shutil
import signal
import subprocess
import time

WINE_ENV = {
    "WINEDEBUG": os.environ.get("WINEDEBUG", "-all"),
    "WINEDLLOVERRIDES": "mscoree,mshtml=",
    "WINEARCH": "win32",
}


def _stop(proc, timeout=5):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class Xvfb:
    """An Xvfb on a display number it picks itself as free."""

    def __init__(self, geometry="1024x768"):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp", "-noreset",
             "-screen", "0", geometry + "x24"],
            pass_fds=(write_fd,), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        deadline = time.time() + 20
        with os.fdopen(read_fd, "rb") as f:
            while not number.endswith(b"\n") and time.time() < deadline:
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


CRASH_DIALOG_OFF = '"ShowCrashDialog"=dword:00000000'


def crash_dialog_off(prefix):
    try:
        with open(os.path.join(prefix, "user.reg"), encoding="utf-8", errors="replace") as f:
            return any(line.startswith(CRASH_DIALOG_OFF) for line in f)
    except OSError:
        return False


def prefix_init(prefix):
    """A ready 32-bit prefix with Wine's own fonts and no crash dialog, made once and reused."""
    env = prefix_env(prefix, os.environ.get("DISPLAY", ""))
    _prefix_make(prefix, env)
    # A crashing program must end at once with its backtrace, not wait in Wine's crash dialog
    # until a time-out. Checked in the saved registry, so a ready prefix costs no start.
    if not crash_dialog_off(prefix):
        subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog",
                        "/t", "REG_DWORD", "/d", "0", "/f"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        subprocess.run(["wineserver", "-w"], env=env, check=False)


def _prefix_make(prefix, env):
    marker = os.path.join(prefix, ".qv-ready")
    if os.path.exists(marker):
        return
    os.makedirs(prefix, exist_ok=True)
    subprocess.run(["wineboot", "-i"], env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    subprocess.run(["wineserver", "-w"], env=env, check=False)
    fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
    os.makedirs(fonts, exist_ok=True)
    for name in os.listdir("/usr/share/wine/fonts"):
        target = os.path.join(fonts, name)
        if not os.path.exists(target):
            shutil.copy(os.path.join("/usr/share/wine/fonts", name), target)
    open(marker, "w").close()


class WineServer:
    """A persistent wineserver for one prefix of ours, so every program start is quick."""

    def __init__(self, prefix, display):
        self.prefix = prefix
        self.env = prefix_env(prefix, display)
        self.proc = subprocess.Popen(["wineserver", "-f", "-p"], env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        # Wine puts the socket under /tmp/.wine-UID or, on this Wine, /tmp/wine-XXXXXX.
        st = os.stat(prefix)
        tag = "server-%x-%x" % (st.st_dev, st.st_ino)
        patterns = ["/tmp/.wine-%d/%s/socket" % (os.getuid(), tag), "/tmp/wine-*/%s/socket" % tag]
        for _ in range(100):
            if any(glob.glob(p) for p in patterns):
                break
            time.sleep(0.1)
        # The prefix's own services start now, detached from any test's output.
        subprocess.run(["wine", "cmd", "/c", "exit"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)

    def stop(self):
        # Ends every Wine process of this prefix only, then the server itself.
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        _stop(self.proc)


def kill_pid(pid, sig=signal.SIGKILL):
    try:
        os.kill(pid, sig)
    except ProcessLookupError:
        pass


stop_process = _stop
