"""Client of QvDriver.exe serving inside one Wine prefix."""
import subprocess
import threading


class DriverError(RuntimeError):
    pass


class Driver:
    def __init__(self, exe, env):
        self.proc = subprocess.Popen(["wine", exe, "serve"], env=env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True, bufsize=1)
        self.lock = threading.Lock()

    def ask(self, *words):
        """Runs one command; returns its answer lines, raises DriverError on 'error'."""
        with self.lock:
            self.proc.stdin.write(" ".join(str(w) for w in words) + "\n")
            self.proc.stdin.flush()
            lines = []
            while True:
                line = self.proc.stdout.readline()
                if not line:
                    raise DriverError("driver ended during: %s" % " ".join(map(str, words)))
                line = line.rstrip("\r\n")
                if line == "ok":
                    return lines
                if line.startswith("error"):
                    raise DriverError("%s: %s" % (" ".join(map(str, words)), line[6:]))
                lines.append(line)

    def pid(self, exe_name):
        return int(self.ask("pid", exe_name)[0])

    def counts(self, pid):
        fields = dict(kv.split("=") for kv in self.ask("counts", pid)[0].split())
        return int(fields["gdi"]), int(fields["handles"])

    def windows(self):
        out = []
        for line in self.ask("windows"):
            parts = line.split("\t")
            while len(parts) < 10:
                parts.append("")
            hwnd, parent, pid, visible, l, t, r, b = (int(p) for p in parts[:8])
            out.append({"hwnd": hwnd, "parent": parent, "pid": pid, "visible": bool(visible),
                        "rect": (l, t, r, b), "class": parts[8], "text": parts[9]})
        return out

    def viewer(self, timeout_ms=0):
        fields = dict(kv.split("=") for kv in self.ask("viewer", timeout_ms)[0].split())
        client = tuple(int(v) for v in fields["client"].split(","))
        bars = tuple(v == "1" for v in fields["bars"].split(","))
        return {"frame": int(fields["frame"]), "view": int(fields["view"]),
                "pid": int(fields["pid"]), "client": client, "bars": bars, "framed": fields["framed"] == "1"}

    def close(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write("quit\n")
                self.proc.stdin.flush()
                self.proc.wait(5)
            except (OSError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()
        for pipe in (self.proc.stdin, self.proc.stdout):
            try:
                pipe.close()
            except OSError:
                pass
