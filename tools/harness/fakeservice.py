"""A stand-in for the handheld's RAPI service that speaks its loopback wire (the link, the
invocation and then the stream's commands) but behaves as a test tells it: it serves a fixed
frame, stalls in the middle of a reply, takes an invocation and never answers, and drops its
links on request, as a handheld that hangs and is then unplugged does."""
import socket
import struct
import threading
import zlib

MAGIC, OP_LINK, OP_INVOKE = 0x49505251, 1, 2
CMD_CLOSE, CMD_SCREEN, CMD_INPUT = 0, 1000, 1001
FRAME_INFO_SIZE = 1064


def frame_reply(width, height, pixel):
    """The device's reply to CMD_SCREEN: header words and the zlib payload of a 16-bit frame,
    pixel(x, y) giving each 16-bit value, rows bottom-up."""
    stride = (width * 16 + 31) // 32 * 4
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 16, 0, stride * height, 0, 0, 0, 0)
    rows = bytearray(stride * height)
    for y in range(height):
        base = (height - 1 - y) * stride
        for x in range(width):
            struct.pack_into("<H", rows, base + 2 * x, pixel(x, y))
    payload = info.ljust(FRAME_INFO_SIZE, b"\0") + bytes(rows)
    packed = zlib.compress(payload)
    return struct.pack("<III", CMD_SCREEN, len(packed), len(payload)) + packed


def _read_exactly(s, n):
    data = b""
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


class FakeService:
    """behaviour: "serve" answers every CMD_SCREEN with `frame`; "stall" serves `frames_first`
    frames and then sends half a reply and nothing more; "silent" takes the invocation and never
    answers it. It can be changed between invocations."""

    def __init__(self, frame, behaviour="serve", frames_first=0):
        self.frame = frame
        self.behaviour = behaviour
        self.frames_first = frames_first
        self.lock = threading.Lock()
        self.links = []
        self.streams = []
        self.invocations = 0
        self.frames_sent = 0
        self.stalled = threading.Event()  # set once a reply has been cut short
        self.stopping = threading.Event()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def drop_links(self):
        """Closes every link the desktop holds: the handheld has gone. Streams stay open."""
        with self.lock:
            links, self.links = self.links, []
        for s in links:
            s.close()

    def stop(self):
        self.stopping.set()
        self.listener.close()
        with self.lock:
            held = self.links + self.streams
            self.links, self.streams = [], []
        for s in held:
            try:
                s.close()
            except OSError:
                pass
        self.thread.join(5)

    def _accept(self):
        while not self.stopping.is_set():
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(client,), daemon=True).start()

    def _serve(self, s):
        try:
            head = _read_exactly(s, 8)
            if head is None:
                return s.close()
            magic, op = struct.unpack("<II", head)
            if magic != MAGIC:
                return s.close()
            if op == OP_LINK:
                with self.lock:
                    self.links.append(s)
                s.sendall(struct.pack("<i", 0))
                return  # held until drop_links or stop
            if op != OP_INVOKE:
                return s.close()
            lib, fn, cb = struct.unpack("<III", _read_exactly(s, 12))
            _read_exactly(s, (lib + fn) * 2 + cb)
            with self.lock:
                self.streams.append(s)
                self.invocations += 1
                behaviour, first = self.behaviour, self.frames_first
            if behaviour == "silent":
                return
            s.sendall(struct.pack("<i", 0))
            self._commands(s, behaviour, first)
        except OSError:
            pass  # the test closed it

    def _commands(self, s, behaviour, first):
        served = 0
        while True:
            word = _read_exactly(s, 4)
            if word is None:
                return
            command = struct.unpack("<I", word)[0]
            if command == CMD_CLOSE:
                return
            if command == CMD_INPUT:
                if _read_exactly(s, 28) is None:
                    return
            elif command == CMD_SCREEN:
                if behaviour == "stall" and served >= first:
                    s.sendall(self.frame[: len(self.frame) // 2])
                    self.stalled.set()
                    return  # the reply never ends; the socket stays open
                s.sendall(self.frame)
                served += 1
                with self.lock:
                    self.frames_sent += 1
