"""Screenshots of an X display and pixel comparisons at the frames' 16-bit colour depth."""
import subprocess


class Image:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def crop(self, x, y, w, h):
        rows = []
        for row in range(y, y + h):
            start = 3 * (row * self.width + x)
            rows.append(self.rgb[start:start + 3 * w])
        return Image(w, h, b"".join(rows))

    def save_png(self, path):
        subprocess.run(["convert", "-size", "%dx%d" % (self.width, self.height), "-depth", "8",
                        "rgb:-", path], input=self.rgb, check=True)


def grab(display, x=0, y=0, w=None, h=None):
    """The root window of DISPLAY (or a part of it) as RGB."""
    out = subprocess.run(["import", "-display", display, "-window", "root", "-depth", "8", "ppm:-"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True).stdout
    img = _parse_ppm(out)
    if w is not None:
        img = img.crop(x, y, w, h)
    return img


def save_png(display, path, x, y, w, h):
    """The w x h area at (x, y) of DISPLAY as a PNG file."""
    subprocess.run(["import", "-display", display, "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y),
                    "+repage", path], stderr=subprocess.DEVNULL, check=True)


def _parse_ppm(data):
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise ValueError("not an 8-bit P6 image")
    w, h = int(fields[1]), int(fields[2])
    return Image(w, h, data[pos:pos + 3 * w * h])


def differing_pixels(a, b, ax=0, ay=0, bx=0, by=0, w=None, h=None, where=None):
    """Pixels of the w x h area at (ax, ay) in a and (bx, by) in b that differ in 16-bit
    colour: a frame keeps the five high bits of each channel. With a list as where, the
    positions (in a) of the first few differences are added to it."""
    w = w if w is not None else min(a.width - ax, b.width - bx)
    h = h if h is not None else min(a.height - ay, b.height - by)
    count = 0
    for row in range(h):
        ra = a.rgb[3 * ((ay + row) * a.width + ax):3 * ((ay + row) * a.width + ax + w)]
        rb = b.rgb[3 * ((by + row) * b.width + bx):3 * ((by + row) * b.width + bx + w)]
        if ra == rb:
            continue
        for i in range(0, 3 * w, 3):
            if (ra[i] ^ rb[i]) & 0xF8 or (ra[i + 1] ^ rb[i + 1]) & 0xF8 or (ra[i + 2] ^ rb[i + 2]) & 0xF8:
                count += 1
                if where is not None and len(where) < 5:
                    where.append((ax + i // 3, ay + row, tuple(ra[i:i + 3]), tuple(rb[i:i + 3])))
    return count


def region_changed(a, b, x, y, w, h):
    return differing_pixels(a, b, x, y, x, y, w, h)


def changed_points(a, b, x, y, w, h):
    """Positions in the w x h area at (x, y) whose 16-bit colour differs between a and b."""
    out = []
    for row in range(y, y + h):
        for col in range(x, x + w):
            pa, pb = a.pixel(col, row), b.pixel(col, row)
            if any((ca ^ cb) & 0xF8 for ca, cb in zip(pa, pb)):
                out.append((col, row))
    return out


def distance_to_path(p, path):
    """Shortest distance from point p to the polyline through path."""
    px, py = p
    best = float("inf")
    for (ax, ay), (bx, by) in zip(path, path[1:]):
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
        cx, cy = ax + t * dx, ay + t * dy
        best = min(best, ((px - cx) ** 2 + (py - cy) ** 2) ** 0.5)
    return best
