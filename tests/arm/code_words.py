"""Which words of the ARM DLL's code are instructions, by function, read from the link map beside
the DLL and from its disassembly: the coverage of a run is counted over these.

The DLL's own code and zlib's are counted apart: zlib's compress path is zlib's to test, and
most of its code is strategies a default-level compress never takes. The words that hold data
(the literals that pc-relative loads read, and the relocated addresses) are left out."""
import re

from pe_image import IMAGE_SCN_MEM_EXECUTE, PeImage
from test_arm_dll_form import IMAGE_REL_BASED_HIGHLOW, code_section, literal_words

# An input section of the map's .text: " .text$name" with its address, size and object, the
# address either on the same line or on the next one when the name is long; then the symbols.
_SECTION = re.compile(r"^ (\.text\S*)\s*(?:\n\s+)?(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+(\S.*)$", re.M)
_SYMBOL = re.compile(r"^\s+(0x[0-9a-f]+)\s{2,}(\S.*)$")


def functions(map_text):
    """[(first address, size, object, name)] of the code in the map's .text output section."""
    start = map_text.index("\n.text ")
    end = map_text.index("\n.", start + 1)
    body = map_text[start:end]
    out = []
    for m in _SECTION.finditer(body):
        address, size, obj = int(m.group(2), 16), int(m.group(3), 16), m.group(4).strip()
        if size == 0:
            continue
        name = m.group(1)[len(".text$"):] if m.group(1).startswith(".text$") else m.group(1)
        # The symbol lines after it name the function (demangled) where there is one.
        rest = body[m.end():].split("\n", 2)
        if len(rest) > 1:
            sym = _SYMBOL.match(rest[1])
            if sym and int(sym.group(1), 16) == address:
                name = sym.group(2).strip()
        out.append((address, size, obj, name))
    return out


def data_words(image):
    """Addresses of the words in the code that hold data: the constants that pc-relative loads
    read, and every word the base relocations patch (addresses)."""
    start, code = code_section(image)
    return literal_words(code, start) | {
        image.image_base + rva for rva, kind in image.relocations() if kind == IMAGE_REL_BASED_HIGHLOW}


class CodeWords:
    def __init__(self, dll):
        self.image = PeImage(dll)
        with open(re.sub(r"\.dll$", ".map", dll)) as f:
            self.functions = functions(f.read())
        data = data_words(self.image)
        # The range the loader names to the plugin begins at the first executable section.
        self.range_begin = self.image.image_base + min(
            s["rva"] for s in self.image.sections if s["flags"] & IMAGE_SCN_MEM_EXECUTE)
        self.words = {}  # address -> the function it belongs to: the DLL's own code
        self.zlib_words = {}  # the same for zlib's
        for address, size, obj, name in self.functions:
            words = self.zlib_words if "libquorvant_zlib.a" in obj else self.words
            for a in range(address, address + size, 4):
                if a not in data:
                    words[a] = name

    def coverage(self, ran_offsets, words=None):
        """(words that ran, all words, {function: words that did not run}) of a run whose
        plugin report gave these offsets into the code range, over the DLL's own words or the
        words given."""
        words = self.words if words is None else words
        ran = {self.range_begin + off for off in ran_offsets}
        missed = {}
        for a, name in words.items():
            if a not in ran:
                missed[name] = missed.get(name, 0) + 1
        return len(words) - sum(missed.values()), len(words), missed
