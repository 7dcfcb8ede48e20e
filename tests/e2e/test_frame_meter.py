"""The frame meter's check of each reply it relays, with a scripted handheld on loopback and no
Wine: a block that is not exactly one zlib stream ending where its header says is the
connection's fault, and a stream that ends early is seen before the bytes announced behind it,
which a faulty device never sends. Also that a wait gives up on such a fault at once."""
import socket
import struct
import threading
import time
import unittest
import zlib

from harness.framemeter import CMD_SCREEN, MAGIC, OP_INVOKE, FrameMeter
from harness.waiting import WaitTimeout, unwatch, wait_until, watch

PAYLOAD = struct.pack("<Iii", 40, 240, 320) + bytes(1064 - 12) + bytes(240 * 320 * 2)
PACKED = zlib.compress(PAYLOAD)


def reply(cb_compressed, cb_payload, block):
    return struct.pack("<III", CMD_SCREEN, cb_compressed, cb_payload) + block


class ScriptedHandheld:
    """Accepts one connection, answers the invocation and sends the given bytes, then holds
    the connection open until closed."""

    def __init__(self, sent):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.sent = sent
        self.release = threading.Event()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        conn, _ = self.listener.accept()
        with conn:
            conn.sendall(struct.pack("<i", 0) + self.sent)
            self.release.wait(30)

    def close(self):
        self.release.set()
        self.thread.join(30)
        self.listener.close()


class FrameMeterReplies(unittest.TestCase):
    def relay(self, sent):
        """The meter's connection after the viewer's invocation and one screen request, with
        the handheld having sent `sent`; the sockets stay open, as a stuck peer's do."""
        handheld = ScriptedHandheld(sent)
        meter = FrameMeter(handheld.port)
        viewer = socket.create_connection(("127.0.0.1", meter.port))
        self.addCleanup(handheld.close)
        self.addCleanup(meter.stop)
        self.addCleanup(viewer.close)
        lib, fn = "Pellisard.dll".encode("utf-16-le"), "Orvenlink".encode("utf-16-le")
        viewer.sendall(struct.pack("<IIIII", MAGIC, OP_INVOKE, len(lib) // 2, len(fn) // 2, 0) + lib + fn +
                       struct.pack("<I", CMD_SCREEN))
        wait_until(lambda: meter.current(), "the relayed connection", timeout=30)
        return meter.current()

    def test_faulty_blocks_are_the_connections_fault(self):
        cases = [
            # (name, bytes the handheld sends, the fault's wording or None)
            ("one whole stream", reply(len(PACKED), len(PAYLOAD), PACKED), None),
            ("the two lengths swapped", reply(len(PAYLOAD), len(PACKED), PACKED),
             "its zlib stream ends at byte %d of the %d" % (len(PACKED), len(PAYLOAD))),
            ("more payload than announced", reply(len(PACKED), 100, PACKED),
             "inflates to more than the 100 payload bytes"),
            ("bytes behind the stream", reply(len(PACKED) + 9, len(PAYLOAD), PACKED + bytes(9)),
             "its zlib stream ends at byte %d of the %d" % (len(PACKED), len(PACKED) + 9)),
            ("a payload of another size", reply(len(PACKED), len(PAYLOAD) + 2, PACKED),
             "inflates to %d bytes, not the %d" % (len(PAYLOAD), len(PAYLOAD) + 2)),
            ("not zlib", reply(4, len(PAYLOAD), b"\x01\x02\x03\x04"), "not a zlib stream"),
        ]
        for name, sent, fault in cases:
            with self.subTest(name):
                conn = self.relay(sent)
                if fault is None:
                    wait_until(lambda: conn.frames == 1, "the frame to be counted", timeout=30)
                    self.assertEqual(conn.last_size, (240, 320))
                    self.assertIsNone(conn.fault)
                else:
                    # The short cases never send the rest: the fault shows without it.
                    wait_until(lambda: conn.fault, "the reply's fault", timeout=30)
                    self.assertIn(fault, conn.fault)
                    self.assertTrue(conn.fault.startswith("reply 0: "), conn.fault)

    def test_a_wait_gives_up_at_once_on_a_registered_reason(self):
        conn = self.relay(reply(len(PAYLOAD), len(PACKED), PACKED))

        def broken():
            return conn.fault and "the reply is broken, " + conn.fault

        watch(broken)
        self.addCleanup(unwatch, broken)
        start = time.monotonic()
        with self.assertRaises(WaitTimeout) as caught:
            wait_until(lambda: conn.frames > 0, "a first frame")
        self.assertLess(time.monotonic() - start, 30, "the wait sat out its time-out")
        self.assertIn("gave up waiting for a first frame", str(caught.exception))
        self.assertIn("the reply is broken, reply 0:", str(caught.exception))


if __name__ == "__main__":
    unittest.main(verbosity=2)
