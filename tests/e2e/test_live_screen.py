"""The viewer against the emulated handheld: same picture, input that works the handheld,
disconnect and reconnect, and a rotation while connected. One handheld and one viewer serve
the whole class (starting them costs seconds); the rotation runs last as it changes the size."""
import unittest

from harness import screen
from harness.session import Session
from harness.waiting import wait_until

MOUSE_PRESS, MOUSE_RELEASE, MOUSE_MOVE, MOUSE_MOVE_PRESS = 0x8002, 0x8004, 0x8001, 0x8003


def centre(rect):
    x, y, w, h = rect
    return x + w // 2, y + h // 2


class LiveScreen(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.s = Session(name="e2e-live")
        cls.s.connect()

    @classmethod
    def tearDownClass(cls):
        cls.s.stop()

    def assertMirrored(self, offset=(0, 0)):
        count, where = self.s.mirror_difference(offset)
        self.assertEqual(count, 0, "view and handheld differ in 16-bit colour at (x, y, view, handheld): %s"
                         % where)

    def new_inputs(self, before):
        return self.s.meter.current().inputs[before:]

    def test_1_view_shows_the_handheld_screen(self):
        self.assertEqual(self.s.meter.current().last_size, (240, 320))
        self.assertMirrored()

    def test_2_tap_on_the_button_counts_on_the_handheld(self):
        hh = self.s.handheld
        taps = hh.demo()["taps"]
        sent = len(self.s.meter.current().inputs)
        x, y = centre(hh.demo()["button"])
        self.s.viewer.click(x, y)
        d = hh.wait_demo(lambda d: d["taps"] == taps + 1)
        self.assertEqual(d["taps"], taps + 1)
        # One press and one release at the tapped point, scaled to 0..65535 of the frame.
        self.assertEqual(self.new_inputs(sent),
                         [("mouse", x * 65536 // 240, y * 65536 // 320, MOUSE_PRESS),
                          ("mouse", x * 65536 // 240, y * 65536 // 320, MOUSE_RELEASE)])
        self.assertMirrored()

    def test_3_typed_keys_reach_the_text_box(self):
        hh = self.s.handheld
        self.s.viewer.foreground()
        self.s.viewer.click(*centre(hh.demo()["edit"]))
        self.s.viewer.type_text("qv42")
        d = hh.wait_demo(lambda d: d["text"].endswith("qv42"))
        self.assertTrue(d["text"].endswith("qv42"), d["text"])
        # The text shows on the last key's press; its release may still be on its way.
        wanted = [(vk, flags) for vk in (ord("Q"), ord("V"), ord("4"), ord("2")) for flags in (0, 2)]

        def keys():
            return [(vk, flags) for kind, vk, _scan, flags in self.s.meter.current().inputs if kind == "key"]

        wait_until(lambda: all(k in keys() for k in wanted), "the records of every typed key")
        for key in wanted:
            self.assertIn(key, keys())
        self.assertMirrored()

    def test_4_drag_draws_a_stroke(self):
        hh = self.s.handheld
        d0 = hh.demo()
        x, y, w, h = d0["sketch"]
        before = hh.grab()
        sent = len(self.s.meter.current().inputs)
        path = [(x + 10 + i * (w - 20) // 8, y + 10 + i * (h - 20) // 8) for i in range(9)]
        self.s.drag(path)
        d = hh.wait_demo(lambda d: d["strokes"] == d0["strokes"] + 1 and d["points"] >= d0["points"] + 2)
        self.assertEqual(d["strokes"], d0["strokes"] + 1)
        self.assertGreaterEqual(d["points"], d0["points"] + 2)
        flags = [r[3] for r in self.new_inputs(sent)]
        self.assertEqual(flags[0], MOUSE_PRESS)
        self.assertEqual(flags[-1], MOUSE_RELEASE)
        self.assertTrue(flags[1:-1] and all(f == MOUSE_MOVE for f in flags[1:-1]), flags)
        self.assertGreater(len(screen.changed_points(before, hh.grab(), x, y, w, h)), 0)
        self.assertMirrored()

    def test_4b_a_stroke_has_ink_only_along_the_drag(self):
        """After the pointer was elsewhere on the handheld (a tap in the text box), a drag
        inks only along its own path: no segment from the old position. The records sent are
        checked exactly above; here the handheld's own pointer handling (Wine's) is in the
        loop, and it has been seen to deliver a stale position now and then, so a stroke gets
        three tries to come out clean."""
        hh = self.s.handheld
        far = None
        for attempt in range(3):
            self.s.viewer.click(*centre(hh.demo()["edit"]))
            d0 = hh.wait_demo(lambda d: True)
            x, y, w, h = d0["sketch"]
            before = hh.grab()
            # Each try draws beside the last one, so that its ink is new on the screen.
            top = y + 12 + 10 * attempt
            path = [(x + w - 12 - i * (w - 24) // 8, top + i * (h - 44) // 8) for i in range(9)]
            self.s.drag(path)
            hh.wait_demo(lambda d: d["strokes"] == d0["strokes"] + 1)
            changed = screen.changed_points(before, hh.grab(), x, y, w, h)
            far = [p for p in changed if screen.distance_to_path(p, path) > 6]
            if changed and not far:
                break
        self.assertGreater(len(changed), 0)
        self.assertEqual(far, [], "ink away from the dragged path, e.g. %s" % far[:5])

    def test_5_disconnect_keeps_the_last_frame_and_reconnect_goes_on(self):
        s, hh = self.s, self.s.handheld
        self.assertMirrored()
        finished = hh.status()["finished"]
        s.viewer.disconnect()
        conn = s.meter.current()
        s.wait_device_side_ended(conn, finished)
        self.assertEqual(conn.commands["close"], 1)
        self.assertEqual(hh.status()["active"], 0)
        shown = s.viewer.grab_view()

        # The handheld changes on its own; the view keeps the last frame.
        taps = hh.demo()["taps"]
        hh.tap_directly(*centre(hh.demo()["button"]))
        self.assertEqual(hh.wait_demo(lambda d: d["taps"] == taps + 1)["taps"], taps + 1)
        s.viewer.poll(3)  # poll ticks while disconnected fetch nothing
        self.assertEqual(screen.differing_pixels(shown, s.viewer.grab_view()), 0)
        self.assertGreater(screen.differing_pixels(shown, hh.grab(), 0, 0, 0, 0, 240, 320), 0)
        self.assertEqual(len(s.meter.invocations()), 1)

        fresh = s.connect()
        self.assertIsNot(fresh, conn)
        self.assertGreater(fresh.frames, 0)
        self.assertMirrored()

    def test_6_rotation_gives_a_new_frame_size_and_resets_the_scroll(self):
        s, v = self.s, self.s.viewer
        # A view smaller than the frame, scrolled to the bottom right corner.
        v.place(0, 0, 220, 300)
        v.scroll_to_bottom_right()
        cw, ch = v.client_size()
        self.assertLess(cw, 240)
        self.assertLess(ch, 320)
        self.assertMirrored(offset=(240 - cw, 320 - ch))

        s.handheld.rotate()
        wait_until(lambda: s.meter.current().last_size == (320, 240), "a 320x240 frame after the rotation",
                   gone=s.no_more_frames)
        self.assertEqual(s.handheld.size, (320, 240))
        cw, ch = v.client_size()
        self.assertMirrored(offset=(0, 0))


if __name__ == "__main__":
    unittest.main(verbosity=2)
