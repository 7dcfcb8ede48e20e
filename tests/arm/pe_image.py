"""The parts of a PE image the ARM checks read: headers, sections, imports, exports, base
relocations. Plain parsing of the file; nothing is loaded or run."""
import struct

IMAGE_SCN_MEM_EXECUTE = 0x20000000
IMAGE_SCN_MEM_WRITE = 0x80000000


class PeImage:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        if d[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        if d[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        (self.machine, count, self.timestamp, self.symbol_table, self.symbol_count, optional_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", d, pe + 4)
        opt = pe + 24
        if struct.unpack_from("<H", d, opt)[0] != 0x10B:
            raise ValueError("not PE32")
        self.entry = struct.unpack_from("<I", d, opt + 16)[0]
        self.image_base = struct.unpack_from("<I", d, opt + 28)[0]
        self.subsystem_version = struct.unpack_from("<HH", d, opt + 48)
        self.subsystem = struct.unpack_from("<H", d, opt + 68)[0]
        dirs = struct.unpack_from("<I", d, opt + 92)[0]
        self.directories = [struct.unpack_from("<II", d, opt + 96 + 8 * i) for i in range(dirs)]
        self.sections = []
        table = opt + optional_size
        for i in range(count):
            raw = struct.unpack_from("<8sIIIIIIHHI", d, table + 40 * i)
            self.sections.append({"name": raw[0].rstrip(b"\0").decode("ascii", "replace"), "vsize": raw[1],
                                  "rva": raw[2], "rawsize": raw[3], "raw": raw[4], "flags": raw[9]})

    def offset(self, rva):
        for s in self.sections:
            if s["rva"] <= rva < s["rva"] + max(s["vsize"], s["rawsize"]):
                return s["raw"] + rva - s["rva"]
        raise ValueError("rva %#x in no section" % rva)

    def u32(self, rva):
        return struct.unpack_from("<I", self.data, self.offset(rva))[0]

    def u16(self, rva):
        return struct.unpack_from("<H", self.data, self.offset(rva))[0]

    def cstring(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def imports(self):
        """{dll name: [function names]} (ordinal imports as '#n')."""
        rva, size = self.directories[1]
        result = {}
        while size and True:
            lookup, _, _, name, thunks = struct.unpack_from("<IIIII", self.data, self.offset(rva))
            if name == 0:
                break
            names = []
            entry = lookup or thunks
            while self.u32(entry):
                value = self.u32(entry)
                names.append("#%d" % (value & 0xFFFF) if value & 0x80000000 else self.cstring(value + 2))
                entry += 4
            result[self.cstring(name)] = names
            rva += 20
        return result

    def exports(self):
        """{name: rva}."""
        rva, size = self.directories[0]
        if not size:
            return {}
        (_, _, _, _, _, _, functions, names, addresses, name_rvas, ordinals) = struct.unpack_from(
            "<IIHHIIIIIII", self.data, self.offset(rva))
        result = {}
        for i in range(names):
            ordinal = self.u16(ordinals + 2 * i)
            result[self.cstring(self.u32(name_rvas + 4 * i))] = self.u32(addresses + 4 * ordinal)
        return result

    def relocations(self):
        """[(rva, type)] of the base relocation table."""
        rva, size = self.directories[5]
        out = []
        end = rva + size
        while rva < end:
            page, block = struct.unpack_from("<II", self.data, self.offset(rva))
            if block < 8:
                break
            for i in range((block - 8) // 2):
                entry = self.u16(rva + 8 + 2 * i)
                if entry >> 12:
                    out.append((page + (entry & 0xFFF), entry >> 12))
            rva += block
        return out
