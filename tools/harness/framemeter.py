"""A loopback relay between the viewer's RAPI.DLL stand-in and the handheld's service that
reads the traffic it passes on: commands the viewer sends, frame replies the handheld sends.
Neither end is changed or slowed beyond one extra loopback hop; the counts are what crossed.
Each frame reply's block is inflated as it passes and must be exactly one zlib stream that ends
where its header says; the first that is not is kept as the connection's fault.
"""
import socket
import struct
import threading
import time
import zlib

MAGIC = 0x49505251
OP_INVOKE = 2
CMD_CLOSE, CMD_SCREEN, CMD_INPUT = 0, 1000, 1001
INPUT_RECORD_SIZE = 28
FRAME_INFO_SIZE = 1064


class _Reader:
    """Pulls exact byte counts out of a growing buffer."""

    def __init__(self):
        self.buf = bytearray()

    def feed(self, data):
        self.buf += data

    def take(self, n):
        if len(self.buf) < n:
            return None
        out = bytes(self.buf[:n])
        del self.buf[:n]
        return out


class Connection:
    """What one relayed connection carried."""

    def __init__(self, number):
        self.number = number
        self.op = None
        self.library = self.function = None
        self.result = None
        self.commands = {"screen": 0, "input": 0, "close": 0, "other": 0}
        self.inputs = []          # (type, a, b, flags) of each record: dx, dy or vk, scan
        self.frames = 0
        self.compressed_bytes = 0
        self.empty_frames = 0     # replies with cbCompressed 0
        self.last_size = None     # (width, height) of the newest frame
        self.last_frame = None    # raw zlib bytes of the newest frame (kept when asked)
        self.fault = None         # the first reply that is not a whole frame, and why
        self.viewer_closed_at = None
        self.device_closed_at = None
        self.opened_at = time.time()
        self.header_known = threading.Event()

    def summary(self):
        return {
            "number": self.number, "op": self.op, "library": self.library,
            "function": self.function, "result": self.result, "commands": dict(self.commands),
            "frames": self.frames, "compressed_bytes": self.compressed_bytes,
            "empty_frames": self.empty_frames, "last_size": self.last_size, "fault": self.fault,
            "viewer_closed": self.viewer_closed_at is not None,
            "device_closed": self.device_closed_at is not None,
        }


class FrameMeter:
    def __init__(self, target_port, keep_frames=False):
        self.target_port = target_port
        self.keep_frames = keep_frames
        self.lock = threading.Lock()
        self.connections = []
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(64)
        self.port = self.listener.getsockname()[1]
        self._stopping = False
        self._sockets = set()
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()

    # --- queries -------------------------------------------------------------------
    def invocations(self):
        with self.lock:
            return [c for c in self.connections if c.op == OP_INVOKE]

    def current(self):
        inv = self.invocations()
        return inv[-1] if inv else None

    def total_frames(self):
        return sum(c.frames for c in self.invocations())

    def stats(self):
        inv = self.invocations()
        frames = sum(c.frames for c in inv)
        compressed = sum(c.compressed_bytes for c in inv)
        return {
            "connections": len(inv),
            "frames": frames,
            "compressed_bytes": compressed,
            "bytes_per_frame": (compressed / frames) if frames else 0,
            "inputs": sum(c.commands["input"] for c in inv),
            "last_size": inv[-1].last_size if inv else None,
            "per_connection": [c.summary() for c in inv],
        }

    def stop(self):
        self._stopping = True
        try:
            self.listener.close()
        except OSError:
            pass
        with self.lock:
            socks = list(self._sockets)
        for s in socks:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()

    # --- relay ---------------------------------------------------------------------
    def _accept(self):
        while not self._stopping:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def _serve(self, client):
        try:
            server = socket.create_connection(("127.0.0.1", self.target_port), timeout=30)
        except OSError:
            client.close()
            return
        server.settimeout(None)
        for s in (client, server):
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with self.lock:
            conn = Connection(len(self.connections))
            self.connections.append(conn)
            self._sockets.update((client, server))
        up = threading.Thread(target=self._pump, args=(client, server, conn, True), daemon=True)
        up.start()
        self._pump(server, client, conn, False)
        up.join()
        with self.lock:
            self._sockets.discard(client)
            self._sockets.discard(server)
        client.close()
        server.close()

    def _pump(self, src, dst, conn, from_viewer):
        parse = self._parse_viewer if from_viewer else self._parse_device
        reader = _Reader()
        state = {"stage": 0}
        while True:
            try:
                data = src.recv(65536)
            except OSError:
                data = b""
            if not data:
                break
            try:
                dst.sendall(data)
            except OSError:
                break
            reader.feed(data)
            parse(reader, state, conn)
        # The end is passed on before it is recorded, so whoever sees it recorded knows that
        # the other side has it too.
        try:
            dst.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        now = time.time()
        if from_viewer:
            conn.viewer_closed_at = now
        else:
            conn.device_closed_at = now
        conn.header_known.set()

    def _parse_viewer(self, r, st, conn):
        while True:
            if st["stage"] == 0:
                head = r.take(8)
                if head is None:
                    return
                magic, op = struct.unpack("<II", head)
                conn.op = op if magic == MAGIC else -1
                st["stage"] = 1 if op == OP_INVOKE else 9
                if st["stage"] == 9:
                    conn.header_known.set()
            elif st["stage"] == 1:
                body = r.take(12)
                if body is None:
                    return
                st["lens"] = struct.unpack("<III", body)
                st["stage"] = 2
            elif st["stage"] == 2:
                lib, fn, cb = st["lens"]
                names = r.take(2 * (lib + fn) + cb)
                if names is None:
                    return
                conn.library = names[:2 * lib].decode("utf-16-le", "replace")
                conn.function = names[2 * lib:2 * (lib + fn)].decode("utf-16-le", "replace")
                conn.header_known.set()
                st["stage"] = 3
            elif st["stage"] == 3:
                word = r.take(4)
                if word is None:
                    return
                cmd = struct.unpack("<I", word)[0]
                if cmd == CMD_SCREEN:
                    conn.commands["screen"] += 1
                elif cmd == CMD_CLOSE:
                    conn.commands["close"] += 1
                elif cmd == CMD_INPUT:
                    conn.commands["input"] += 1
                    st["stage"] = 4
                else:
                    conn.commands["other"] += 1
            elif st["stage"] == 4:
                rec = r.take(INPUT_RECORD_SIZE)
                if rec is None:
                    return
                kind = struct.unpack_from("<I", rec, 0)[0]
                if kind == 0:
                    dx, dy, _data, flags = struct.unpack_from("<iiII", rec, 4)
                    conn.inputs.append(("mouse", dx, dy, flags))
                else:
                    vk, scan, flags = struct.unpack_from("<HHI", rec, 4)
                    conn.inputs.append(("key", vk, scan, flags))
                st["stage"] = 3
            else:
                r.buf.clear()
                return

    @staticmethod
    def _inflate(st, piece, cb_comp, cb_payload):
        """What is wrong with the reply's block so far, or None."""
        z = st["z"]
        try:
            out = z.decompress(piece)
        except zlib.error as e:
            return "its block is not a zlib stream (%s)" % e
        st["head"] += out[:max(0, 16 - len(st["head"]))]
        st["out"] += len(out)
        if z.eof:
            behind = len(z.unused_data) + cb_comp - st["got"]
            if behind:
                return ("its zlib stream ends at byte %d of the %d announced as compressed"
                        % (cb_comp - behind, cb_comp))
        if st["out"] > cb_payload:
            return "its block inflates to more than the %d payload bytes announced" % cb_payload
        return None

    @staticmethod
    def _ended(st, cb_payload):
        if not st["z"].eof:
            return "its zlib stream goes on past the bytes announced as compressed"
        if st["out"] != cb_payload:
            return "its block inflates to %d bytes, not the %d announced" % (st["out"], cb_payload)
        return None

    def _note_fault(self, conn, problem):
        """Keeps the first fault of a connection's replies; the relay goes on regardless."""
        if not problem:
            return
        with self.lock:
            if conn.fault is None:
                conn.fault = "reply %d: %s" % (conn.frames + conn.empty_frames, problem)

    def _parse_device(self, r, st, conn):
        while True:
            if st["stage"] == 0:
                word = r.take(4)
                if word is None:
                    return
                conn.header_known.wait(60)  # the viewer side parses what it has forwarded
                conn.result = struct.unpack("<i", word)[0]
                st["stage"] = 1 if (conn.op == OP_INVOKE and conn.result >= 0) else 9
            elif st["stage"] == 1:
                head = r.take(12)
                if head is None:
                    return
                tag, cb_comp, cb_payload = struct.unpack("<III", head)
                st["reply"] = (tag, cb_comp, cb_payload)
                if cb_comp == 0:
                    with self.lock:
                        conn.empty_frames += 1
                else:
                    st["stage"] = 2
            elif st["stage"] == 2:
                # Inflated as the bytes pass, so that a stream that ends before the length its
                # header announced is seen at once, not when bytes that will never come have.
                tag, cb_comp, cb_payload = st["reply"]
                if "z" not in st:
                    st.update(z=zlib.decompressobj(), got=0, out=0, head=b"", kept=[], bad=False)
                if not r.buf:
                    return
                piece = r.take(min(len(r.buf), cb_comp - st["got"]))
                st["got"] += len(piece)
                if self.keep_frames:
                    st["kept"].append(piece)
                if not st["bad"]:
                    problem = self._inflate(st, piece, cb_comp, cb_payload)
                    st["bad"] = problem is not None
                    self._note_fault(conn, problem)
                if st["got"] < cb_comp:
                    continue
                if not st["bad"]:
                    self._note_fault(conn, self._ended(st, cb_payload))
                size = None
                if len(st["head"]) >= 12:
                    size = struct.unpack_from("<ii", st["head"], 4)
                with self.lock:
                    conn.frames += 1
                    conn.compressed_bytes += cb_comp
                    if size:
                        conn.last_size = size
                    if self.keep_frames:
                        conn.last_frame = b"".join(st["kept"])
                del st["z"]
                st["stage"] = 1
            else:
                r.buf.clear()
                return

