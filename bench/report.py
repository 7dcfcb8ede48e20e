"""The frame-pipeline benchmark's report: from the raw rows of both ends to the tables.

    python3 report.py RESULTS_DIR

RESULTS_DIR/rows.tsv names the rows in the order they were measured ("WxH<TAB>KIND<TAB>LOAD",
the one-minute load average when the row started). For each, viewer-WxH-KIND.tsv
(FramePipelineBench.exe) and device-WxH-KIND.tsv (BenchDevice.exe) hold lines of a name and
its values: samples in milliseconds, or events with counter-tick time stamps. This joins the
two ends' frames, takes the medians, prints the markdown tables, writes every frame's stage
times to frames-WxH-KIND.tsv and turns the saved screen (screen-WxH-KIND.dib) into a .bmp.
"""

import os
import statistics
import struct
import sys
from collections import namedtuple

CMD_SCREEN = 1000

Event = namedtuple("Event", "kind value bytes begin end")


class RawRows:
    """One program's raw rows: the named sample lists and the event logs."""

    def __init__(self, lines):
        self.values = {}
        self.events = {}
        self.ticks_per_ms = None
        for line in lines:
            fields = line.rstrip("\r\n").split("\t")
            name, rest = fields[0], fields[1:]
            if name == "ticks_per_second" and rest:
                self.ticks_per_ms = int(rest[0]) / 1000.0
            elif len(rest) == 5 and name.endswith("event"):
                kind, value, nbytes, begin, end = rest
                self.events.setdefault(name, []).append(Event(kind, int(value), int(nbytes), int(begin), int(end)))
            elif name:
                self.values[name] = [float(v) for v in rest if v]

    @classmethod
    def load(cls, path):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                return cls(f)
        except OSError:
            return cls([])

    def ms(self, ticks):
        return ticks / self.ticks_per_ms

    def samples(self, name):
        return self.values.get(name, [])


def median(samples):
    """The figure of every stage: one descheduled frame must not move it. None when empty."""
    return statistics.median(samples) if samples else None


def _is_request(e, kind):
    return e.kind == kind and e.bytes == 4 and e.value == CMD_SCREEN


DeviceFrame = namedtuple("DeviceFrame", "encoded capture blit compress compute reply compressed")


def analyse_device(events, ms):
    """The device's side of every frame reply, by the order of the requests it read."""
    frames = []
    for i, request in enumerate(events):
        if not _is_request(request, "read"):
            continue
        blit, compress, writes, last_write, compressed = 0.0, None, 0, 0, 0
        # The reply is the next four writes: three header words, then the compressed bytes.
        for e in events[i + 1:]:
            if writes >= 4 or _is_request(e, "read"):
                break
            if e.kind == "screen_blit":
                blit += ms(e.end - e.begin)
            elif e.kind == "compress" and compress is None:
                compress = e
            elif e.kind == "write":
                if writes == 1:
                    compressed = e.value
                writes += 1
                last_write = e.end
        if compress is not None and writes == 4 and compressed != 0:
            frames.append(DeviceFrame(True, ms(compress.begin - request.end), blit, ms(compress.end - compress.begin),
                                      ms(compress.end - request.end), ms(last_write - compress.end), compressed))
        else:
            frames.append(DeviceFrame(False, 0.0, blit, 0.0, 0.0, 0.0, compressed))
    return frames


ViewFrame = namedtuple("ViewFrame", "cause painted wait uncompress rebuild paint total compressed")


def analyse_view(events, ms):
    """The view's side of every frame, by the order of the requests it wrote; the cause is the
    fetch or input message the request was written in (enclosing calls are logged when they
    return, after what happened inside them)."""
    callers = [e for e in events if e.kind in ("fetch", "input")]
    frames = []
    for i, request in enumerate(events):
        if not _is_request(request, "write"):
            continue
        caller = None
        for c in callers:
            if c.begin <= request.begin <= c.end:
                caller = c
        cause = caller.kind if caller is not None else "poll"
        reads, last_read, compressed, uncompress, paint = 0, 0, 0, None, None
        for e in events[i + 1:]:
            if _is_request(e, "write"):
                break
            if e.kind == "read" and reads < 4:
                if reads == 1:
                    compressed = e.value
                reads += 1
                last_read = e.end
            elif e.kind == "uncompress" and uncompress is None:
                uncompress = e
            elif e.kind == "paint" and paint is None and uncompress is not None:
                paint = e
        if reads == 4 and uncompress is not None and paint is not None:
            start = caller.begin if caller is not None else request.begin
            frames.append(ViewFrame(cause, True, ms(last_read - request.begin), ms(uncompress.end - uncompress.begin),
                                    ms(paint.begin - uncompress.end), ms(paint.end - paint.begin),
                                    ms(paint.end - start), compressed))
        else:
            frames.append(ViewFrame(cause, False, 0.0, 0.0, 0.0, 0.0, 0.0, compressed))
    return frames


def painted_calls(events, ms):
    """The shipped chain, timed from outside: each fetch or tap that the view painted inside,
    from its start to the end of the last paint within it."""
    fetches, inputs = [], []
    for e in events:
        if e.kind not in ("fetch", "input"):
            continue
        ends = [p.end for p in events if p.kind == "paint" and p.begin >= e.begin and p.end <= e.end]
        if ends:
            (fetches if e.kind == "fetch" else inputs).append(ms(ends[-1] - e.begin))
    return fetches, inputs


def _sub(a, b):
    return None if a is None or b is None else a - b


def ratio(numerator, denominator):
    if numerator is None or denominator is None or denominator <= 0:
        return None
    return numerator / denominator


def floor_sum(row):
    parts = [row.get(k) for k in ("floor_screen_blit", "floor_paint_blit", "floor_compress", "floor_uncompress",
                                  "floor_transport")]
    return None if None in parts else sum(parts)


def target_ratio(row):
    """The largest shipped whole fetch / floors the row should reach; None without a target."""
    if row["screen"] == "240x320":
        return 1.3 if row["kind"] == "ui" else None
    return 1.2 if row["screen"] in ("480x640", "800x480") else None


def build_row(screen, kind, load, viewer, device, warn=lambda text: print(text, file=sys.stderr)):
    """One row of medians; a figure that was not measured is None. Returns (row, view, device
    frames), the frames for the dump."""
    row = {"screen": screen, "kind": kind, "load": load, "frames": 0}
    asked = [float(n) for n in screen.split("x")]
    if viewer.ticks_per_ms is None or device.ticks_per_ms is None:
        warn("%s %s: the raw rows of an end are missing" % (screen, kind))
        return row, [], []
    if viewer.samples("frame_size") != asked or device.samples("screen") != asked:
        warn("%s %s: the frames were %s, the device screen %s" % (screen, kind, viewer.samples("frame_size"),
                                                                  device.samples("screen")))
        return row, [], []
    frames, warmup = (int(n) for n in viewer.samples("settings"))

    for name in ("floor_paint_blit", "cost_dib_rebuild", "cost_paint_frame", "cost_invalidate_update",
                 "floor_compress", "floor_uncompress", "floor_transport", "reply_steps", "reply_coalesced"):
        row[name] = median(viewer.samples(name))
    for name in ("screen_blit_floor", "screen_metrics", "capture_contexts", "flush_after_blit", "payload_layout"):
        row[name if name != "screen_blit_floor" else "floor_screen_blit"] = median(device.samples(name))

    view = analyse_view(viewer.events.get("event", []), viewer.ms)
    dev = analyse_device(device.events.get("event", []), device.ms)
    if len(view) != len(dev):
        warn("%s %s: %d frames on the view side, %d on the device side" % (screen, kind, len(view), len(dev)))
    stages = {k: [] for k in ("capture", "blit", "compress", "transfer", "uncompress", "rebuild", "paint", "fetch",
                              "bytes", "input", "input_travel")}
    taps = 0  # the first `frames` taps are at one spot, the rest travel
    for v, d in list(zip(view, dev))[warmup:]:
        if v.cause == "input":
            at_one_spot = taps < frames
            taps += 1
            if v.painted and d.encoded:
                stages["input" if at_one_spot else "input_travel"].append(v.total)
            continue
        if not v.painted or not d.encoded or v.cause != "fetch":
            continue
        for name, value in (("capture", d.capture), ("blit", d.blit), ("compress", d.compress),
                            ("transfer", v.wait - d.compute), ("uncompress", v.uncompress), ("rebuild", v.rebuild),
                            ("paint", v.paint), ("fetch", v.total), ("bytes", float(v.compressed))):
            stages[name].append(value)
    row["frames"] = len(stages["fetch"])
    for name, samples in stages.items():
        row[name] = median(samples)
    if viewer.samples("clicks_ok") != [1.0]:
        row["input"] = None
    # The presses in the order they were made: the taps at one spot, then those that travel
    # (the shipped chain's go to its own service).
    presses = [device.ms(e.end - e.begin) for e in device.events.get("event", []) if e.kind == "inject" and e.value]
    row["inject"] = median(presses[:frames])
    row["inject_travel"] = median(presses[frames:])

    fetches, inputs = painted_calls(viewer.events.get("shipped_event", []), viewer.ms)
    if len(fetches) < frames:
        warn("%s %s: the shipped chain painted %d of %d fetched frames" % (screen, kind, len(fetches), frames))
    row["shipped_fetch"] = median(fetches)
    row["shipped_input"] = median(inputs) if viewer.samples("shipped_clicks_ok") == [1.0] else None
    return row, view, dev


def cell(value, fmt="%.2f"):
    return "not measured" if value is None else fmt % value


def ratio_cell(value):
    return "not measured" if value is None else cell(value) + "x"


def percent_cell(value):
    return "not measured" if value is None else cell(value * 100.0, "%.0f") + "%"


def _table(head, rows, line):
    align = "|---|---|" + "---:|" * (len(head) - 2)
    return "| " + " | ".join(head) + " |\n" + align + "\n" + "".join("| " + " | ".join(line(r)) + " |\n" for r in rows)


def format_markdown(rows):
    md = ["Stages of one frame (median ms over the frames given):\n\n"]
    md.append(_table(["screen", "kind", "frames", "capture (screen blit)", "compress", "transfer", "uncompress",
                      "DIB rebuild", "paint", "whole fetch", "compressed bytes"], rows, lambda r: [
        r["screen"], r["kind"], str(r["frames"]), "%s (%s)" % (cell(r.get("capture")), cell(r.get("blit"))),
        cell(r.get("compress")), cell(r.get("transfer")), cell(r.get("uncompress")), cell(r.get("rebuild")),
        cell(r.get("paint")), cell(r.get("fetch")), cell(r.get("bytes"), "%.0f")]))
    md.append("\nInput to painted (median ms): a tap where the pointer already is, and taps at a new spot each "
              "time; the device's SendInput of the press and its share of the whole:\n\n")
    md.append(_table(["screen", "kind", "load", "one spot: input to painted", "its SendInput (share)",
                      "shipped: input to painted", "new spot: input to painted", "its SendInput (share)"], rows,
                     lambda r: [
        r["screen"], r["kind"], cell(r["load"]), cell(r.get("input")),
        "%s (%s)" % (cell(r.get("inject")), percent_cell(ratio(r.get("inject"), r.get("input")))),
        cell(r.get("shipped_input")), cell(r.get("input_travel")),
        "%s (%s)" % (cell(r.get("inject_travel")), percent_cell(ratio(r.get("inject_travel"),
                                                                      r.get("input_travel"))))]))
    md.append("\nPlatform floors measured alone, and the whole fetch against their sum (median ms):\n\n")
    md.append(_table(["screen", "kind", "screen blit", "paint blit", "zlib compress", "zlib uncompress", "transport",
                      "sum of floors", "whole fetch / floors", "shipped chain: whole fetch", "shipped / floors"],
                     rows, lambda r: [
        r["screen"], r["kind"], cell(r.get("floor_screen_blit")), cell(r.get("floor_paint_blit")),
        cell(r.get("floor_compress")), cell(r.get("floor_uncompress")), cell(r.get("floor_transport")),
        cell(floor_sum(r)), ratio_cell(ratio(r.get("fetch"), floor_sum(r))), cell(r.get("shipped_fetch")),
        ratio_cell(ratio(r.get("shipped_fetch"), floor_sum(r)))]))
    md.append("\nThe reply in the device's steps (three 4-byte writes, then the block) against the transport "
              "floor, median ms:\n\n")
    md.append(_table(["screen", "kind", "reply bytes", "transport floor (one write)", "steps, each write sent",
                      "steps, coalesced", "coalescing saves"], rows, lambda r: [
        r["screen"], r["kind"], cell(None if r.get("bytes") is None else r["bytes"] + 12, "%.0f"),
        cell(r.get("floor_transport")), cell(r.get("reply_steps")), cell(r.get("reply_coalesced")),
        cell(_sub(r.get("reply_steps"), r.get("reply_coalesced")))]))
    md.append("\nFixed costs of a frame, each timed alone, next to the stage time they sit in (median ms):\n\n")
    md.append(_table(["screen", "kind", "capture beyond its blit", "screen size", "device contexts",
                      "GdiFlush after the blit", "payload layout", "DIB rebuild stage", "CreateFromInfo",
                      "InvalidateRect + UpdateWindow", "paint beyond its blit",
                      "BeginPaint, memory context, EndPaint"], rows, lambda r: [
        r["screen"], r["kind"], cell(_sub(r.get("capture"), r.get("blit"))), cell(r.get("screen_metrics"), "%.3f"),
        cell(r.get("capture_contexts")), cell(r.get("flush_after_blit"), "%.3f"), cell(r.get("payload_layout")),
        cell(r.get("rebuild")), cell(r.get("cost_dib_rebuild")), cell(r.get("cost_invalidate_update")),
        cell(_sub(r.get("paint"), r.get("floor_paint_blit"))), cell(r.get("cost_paint_frame"))]))
    md.append("\nTargets (shipped chain's whole fetch against the sum of floors, transport included):\n\n")
    for r in rows:
        target = target_ratio(r)
        if target is None:
            continue
        achieved = ratio(r.get("shipped_fetch"), floor_sum(r))
        verdict = "not measured" if achieved is None else ("met" if achieved <= target else "missed")
        md.append("- %s %s: %s, target %sx: %s\n" % (r["screen"], r["kind"], ratio_cell(achieved), cell(target),
                                                     verdict))
    for r in rows:
        if r["screen"] == "240x320" and r["kind"] == "ui":
            tap = r.get("input")
            verdict = "not measured" if tap is None else ("under 10 ms" if tap < 10.0 else "not under 10 ms")
            md.append("- 240x320 ui: input to painted frame %s ms, %s\n" % (cell(tap), verdict))
    return "".join(md)


def write_frames(path, view, device):
    """Every frame of both ends, one line each, for looking behind a median."""
    with open(path, "w") as f:
        f.write("frame\tcause\tpainted\twait\tuncompress\trebuild\tpaint\ttotal\tbytes\tencoded\tcapture\tblit\t"
                "compress\tcompute\treply\n")
        for i, v in enumerate(view):
            line = "%d\t%s\t%d\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f\t%d" % (i, v.cause, v.painted, v.wait, v.uncompress,
                                                                    v.rebuild, v.paint, v.total, v.compressed)
            if i < len(device):
                d = device[i]
                line += "\t%d\t%.4f\t%.4f\t%.4f\t%.4f\t%.4f" % (d.encoded, d.capture, d.blit, d.compress, d.compute,
                                                                d.reply)
            f.write(line + "\n")


def dib_to_bmp(dib_path, bmp_path):
    """A bitmap header and its bits, as the device host saved them, become a .bmp file."""
    with open(dib_path, "rb") as f:
        dib = f.read()
    header_size = 40
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(dib), 0, 0, 14 + header_size)
    with open(bmp_path, "wb") as f:
        f.write(file_header + dib)


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = argv[1]
    rows = []
    try:
        with open(os.path.join(out, "rows.tsv")) as f:
            measured = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    except OSError:
        measured = []
    for screen, kind, load in measured:
        name = "%s-%s" % (screen, kind)
        row, view, dev = build_row(screen, kind, float(load), RawRows.load(os.path.join(out, "viewer-%s.tsv" % name)),
                                   RawRows.load(os.path.join(out, "device-%s.tsv" % name)))
        rows.append(row)
        if view:
            write_frames(os.path.join(out, "frames-%s.tsv" % name), view, dev)
        dib = os.path.join(out, "screen-%s.dib" % name)
        if os.path.exists(dib):
            dib_to_bmp(dib, os.path.join(out, "screen-%s.bmp" % name))
            os.remove(dib)
    if not rows:
        print("report: no results in %s" % out, file=sys.stderr)
        return 1
    sys.stdout.write(format_markdown(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
