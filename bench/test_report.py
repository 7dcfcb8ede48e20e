"""The report's joining of the two ends, its medians and its tables."""

import os
import struct
import tempfile
import unittest

import report

# Time stamps in microsecond ticks, so that events are written in milliseconds below.
TICKS = "ticks_per_second\t1000000"


def ev(name, kind, begin_ms, end_ms, value=0, nbytes=0):
    return "%s\t%s\t%d\t%d\t%d\t%d" % (name, kind, value, nbytes, round(begin_ms * 1000), round(end_ms * 1000))


def device_reply(start, compressed, name="event"):
    """A request read at start + 1 and its reply: blit, compress, three words and the block."""
    s = start
    return [ev(name, "read", s, s + 1, report.CMD_SCREEN, 4), ev(name, "screen_blit", s + 2, s + 3),
            ev(name, "compress", s + 4, s + 8), ev(name, "write", s + 8, s + 8.1, report.CMD_SCREEN, 4),
            ev(name, "write", s + 8.1, s + 8.2, compressed, 4), ev(name, "write", s + 8.2, s + 8.3, 154664, 4),
            ev(name, "write", s + 8.3, s + 9, 0x9C78, compressed)]


def view_frame(start, compressed, caller, name="event"):
    """A frame the view fetched from start: request, four reads by start + 6, uncompress,
    paint by start + 9.5, and the enclosing call logged last."""
    s = start
    return [ev(name, "write", s + 0.5, s + 0.6, report.CMD_SCREEN, 4), ev(name, "read", s + 0.6, s + 4, 1000, 4),
            ev(name, "read", s + 4, s + 4.1, compressed, 4), ev(name, "read", s + 4.1, s + 4.2, 154664, 4),
            ev(name, "read", s + 4.2, s + 6, 0x9C78, compressed), ev(name, "uncompress", s + 6, s + 7),
            ev(name, "paint", s + 8, s + 9.5), ev(name, caller, s, s + 10)]


class Analysis(unittest.TestCase):
    def test_device_frames_follow_the_requests_and_an_empty_reply_is_no_frame(self):
        rows = report.RawRows([TICKS] + device_reply(0, 5000) + [
            ev("event", "read", 19, 20, 1001, 4), ev("event", "read", 20, 20.5, 0, 28),  # an input command
            ev("event", "read", 21, 30, report.CMD_SCREEN, 4), ev("event", "write", 31, 31.1, report.CMD_SCREEN, 4),
            ev("event", "write", 31.1, 31.2, 0, 4), ev("event", "write", 31.2, 31.3, 154664, 4),
            ev("event", "write", 31.3, 31.4, 0, 0)])
        frames = report.analyse_device(rows.events["event"], rows.ms)
        self.assertEqual(len(frames), 2)
        first = frames[0]
        self.assertTrue(first.encoded)
        for got, want in ((first.capture, 3.0), (first.blit, 1.0), (first.compress, 4.0), (first.compute, 7.0),
                          (first.reply, 1.0)):
            self.assertAlmostEqual(got, want, places=6)
        self.assertEqual(first.compressed, 5000)
        self.assertFalse(frames[1].encoded)

    def test_view_frames_carry_their_cause_and_unpainted_replies_are_told(self):
        rows = report.RawRows([TICKS] + view_frame(0, 7000, "fetch") + view_frame(20, 6000, "input") + [
            ev("event", "write", 30.1, 30.2, report.CMD_SCREEN, 4), ev("event", "read", 30.2, 31, 1000, 4),
            ev("event", "read", 31, 31.1, 0, 4), ev("event", "read", 31.1, 31.2, 154664, 4),
            ev("event", "fetch", 30, 32)])
        frames = report.analyse_view(rows.events["event"], rows.ms)
        self.assertEqual([f.cause for f in frames], ["fetch", "input", "fetch"])
        self.assertEqual([f.painted for f in frames], [True, True, False])
        first = frames[0]
        for got, want in ((first.wait, 5.5), (first.uncompress, 1.0), (first.rebuild, 1.0), (first.paint, 1.5),
                          (first.total, 9.5)):
            self.assertAlmostEqual(got, want, places=6)
        self.assertEqual([f.compressed for f in frames], [7000, 6000, 0])

    def test_median_ignores_outliers_and_an_empty_set_is_not_measured(self):
        self.assertEqual(report.median([9.0, 1.0, 500.0, 3.0, 2.0]), 3.0)
        self.assertEqual(report.median([4.0, 1.0, 3.0, 2.0]), 2.5)
        self.assertIsNone(report.median([]))


class Row(unittest.TestCase):
    FRAMES, WARMUP = 2, 1

    def ends(self, screen="240x320", frame_size="240\t320"):
        viewer, device = [TICKS, "settings\t%d\t%d" % (self.FRAMES, self.WARMUP), "frame_size\t" + frame_size,
                          "clicks_ok\t1", "shipped_clicks_ok\t1", "floor_transport\t1\t2\t9"], [
            TICKS, "screen\t240\t320", "screen_blit_floor\t0.5"]
        # A warm-up fetch, two fetches, two taps at one spot and two that travel.
        causes = ["fetch", "fetch", "fetch", "input", "input", "input", "input"]
        for i, cause in enumerate(causes):
            viewer += view_frame(100 * i, 1000 + i, cause)
            device += device_reply(100 * i, 1000 + i)
            if cause == "input":
                device.append(ev("event", "inject", 100 * i + 50, 100 * i + 50 + i, value=1))
                device.append(ev("event", "inject", 100 * i + 60, 100 * i + 61, value=0))  # the release
        viewer += view_frame(1000, 5, "fetch", name="shipped_event") + view_frame(1100, 5, "fetch",
                                                                                  name="shipped_event")
        return report.RawRows(viewer), report.RawRows(device)

    def test_both_ends_join_past_the_warm_up_and_taps_split_by_spot(self):
        viewer, device = self.ends()
        row, view, dev = report.build_row("240x320", "ui", 0.5, viewer, device, warn=self.fail)
        self.assertEqual(len(view), 7)
        self.assertEqual(len(dev), 7)
        self.assertEqual(row["frames"], 2)
        self.assertEqual(row["bytes"], 1001.5)  # the warm-up's 1000 is left out
        self.assertAlmostEqual(row["transfer"], 5.5 - 7.0)  # the view's wait less the device's work
        self.assertAlmostEqual(row["inject"], 3.5)  # presses of taps 3 and 4 took 3 and 4 ms
        self.assertAlmostEqual(row["inject_travel"], 5.5)
        self.assertAlmostEqual(row["input"], 9.5)
        self.assertAlmostEqual(row["shipped_fetch"], 9.5)
        self.assertEqual(row["floor_transport"], 2.0)
        self.assertEqual(row["floor_screen_blit"], 0.5)

    def test_a_screen_of_another_size_leaves_the_row_unmeasured(self):
        viewer, device = self.ends(frame_size="320\t240")
        warnings = []
        row, view, _ = report.build_row("240x320", "ui", 0.5, viewer, device, warn=warnings.append)
        self.assertEqual(row["frames"], 0)
        self.assertIsNone(row.get("fetch"))
        self.assertEqual(view, [])
        self.assertEqual(len(warnings), 1)

    def test_failed_taps_leave_input_to_painted_unmeasured(self):
        viewer, device = self.ends()
        viewer.values["clicks_ok"] = [0.0]
        viewer.values["shipped_clicks_ok"] = [0.0]
        row, _, _ = report.build_row("240x320", "ui", 0.5, viewer, device, warn=lambda _: None)
        self.assertIsNone(row["input"])
        self.assertIsNone(row["shipped_input"])
        self.assertIsNotNone(row["fetch"])


def sample_row(**changes):
    row = {"screen": "240x320", "kind": "ui", "load": 0.5, "frames": 60, "capture": 1.25, "compress": 3.5,
           "fetch": 12.0, "input": 8.5, "bytes": 12345.0, "floor_screen_blit": 1.0, "floor_paint_blit": 0.5,
           "floor_compress": 6.0, "floor_uncompress": 2.0, "floor_transport": 0.5, "shipped_fetch": 12.5,
           "reply_steps": 0.9, "reply_coalesced": 0.6}
    row.update(changes)
    return row


class Markdown(unittest.TestCase):
    def test_ratios_gaps_and_the_coalescing_saving_are_shown(self):
        md = report.format_markdown([sample_row(), sample_row(kind="photo", input=20.0, floor_compress=None)])
        self.assertIn("| 240x320 | ui | 60 | 1.25 (not measured) | 3.50 |", md)
        self.assertIn("| 0.50 | 10.00 | 1.20x | 12.50 | 1.25x |", md)
        self.assertIn("| not measured | not measured | 12.50 | not measured |", md)  # photo: a floor is missing
        self.assertIn("| 240x320 | ui | 12357 | 0.50 | 0.90 | 0.60 | 0.30 |", md)
        self.assertIn("- 240x320 ui: input to painted frame 8.50 ms, under 10 ms", md)
        self.assertNotIn("- 240x320 photo:", md)  # no target there
        self.assertNotIn("20.00 ms", md)  # only 240x320 ui is judged against the input aim

    def test_targets_judge_the_shipped_chain_per_size(self):
        cases = [("240x320", "ui", 13.5, "- 240x320 ui: 1.35x, target 1.30x: missed"),
                 ("480x640", "photo", 12.0, "- 480x640 photo: 1.20x, target 1.20x: met"),
                 ("800x480", "blank", 12.1, "- 800x480 blank: 1.21x, target 1.20x: missed"),
                 ("800x480", "ui", None, "- 800x480 ui: not measured, target 1.20x: not measured")]
        for screen, kind, shipped, line in cases:
            with self.subTest(screen=screen, kind=kind):
                self.assertIn(line, report.format_markdown([sample_row(screen=screen, kind=kind,
                                                                       shipped_fetch=shipped)]))


class Snapshot(unittest.TestCase):
    def test_a_saved_screen_becomes_a_bitmap_file_with_its_pixels_after_the_headers(self):
        info = struct.pack("<IiiHHIIiiII", 40, 2, -2, 1, 16, 0, 8, 0, 0, 0, 0)
        bits = bytes(range(8))
        with tempfile.TemporaryDirectory() as work:
            dib, bmp = os.path.join(work, "s.dib"), os.path.join(work, "s.bmp")
            with open(dib, "wb") as f:
                f.write(info + bits)
            report.dib_to_bmp(dib, bmp)
            with open(bmp, "rb") as f:
                data = f.read()
        magic, size, _, _, offset = struct.unpack("<2sIHHI", data[:14])
        self.assertEqual((magic, size, offset), (b"BM", len(data), 54))
        self.assertEqual(data[14:54], info)
        self.assertEqual(data[offset:], bits)


if __name__ == "__main__":
    unittest.main()
