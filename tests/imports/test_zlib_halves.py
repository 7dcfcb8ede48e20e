"""Each shipped end carries only its own direction of zlib: the viewer inflates what the device
library deflates. Read from the symbol tables of the binaries as linked (mingw's nm), where
a function the linker left out has no name."""
import os
import re
import subprocess
import unittest

BIN = os.environ["QV_BIN_DIR"]
TOOL_PREFIX = os.environ.get("QV_MINGW_PREFIX", "i686-w64-mingw32")

# zlib's C names carry the i686 underscore; the codec's C++ names are mangled.
DEFLATE_HALF = re.compile(r"^_(deflate\w*|compress|compress2|compressBound|_tr_\w+)$|^__Z\d+CompressPayload")
INFLATE_HALF = re.compile(r"^_(inflate\w*|uncompress|uncompress2)$|^__Z\d+DecompressPayload")


def symbols(binary):
    out = subprocess.run([TOOL_PREFIX + "-nm", os.path.join(BIN, binary)], check=True,
                         capture_output=True, text=True).stdout
    return [line.split()[-1] for line in out.splitlines() if line.strip()]


class ZlibHalves(unittest.TestCase):
    def test_each_binary_has_its_own_half_and_not_the_other(self):
        for binary, own, other, must_have in (
                ("Quorvant.exe", INFLATE_HALF, DEFLATE_HALF, {"_uncompress", "_inflate"}),
                ("Pellisard.dll", DEFLATE_HALF, INFLATE_HALF, {"_compress", "_deflate"})):
            with self.subTest(binary=binary):
                names = symbols(binary)
                # Its own half is there by name, so an empty or stripped table cannot pass.
                self.assertLessEqual(must_have, {n for n in names if own.search(n)})
                self.assertEqual([n for n in names if other.search(n)], [])


if __name__ == "__main__":
    unittest.main()
