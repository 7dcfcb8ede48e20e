"""The layers are held by the build: every compile of a product file, as its tree's compile
command gives it, finds only its own layer and those below. A header is compiled by its
layer's header check (a unit that includes it alone, with its layer's flags). A copy of the file
with one include planted must fail on that include and name the copy and the header; the same
copy without it must compile, so that the failure is the include path's and nothing else's."""
import json
import os
import re
import shlex
import subprocess
import tempfile
import unittest
from concurrent.futures import ThreadPoolExecutor

SOURCE = os.environ["QV_SOURCE_DIR"]
BUILD = os.environ["QV_BUILD_DIR"]
# The posix tree, the shipped tree, the handheld's ARM tree, the device model's native tree.
TREES = ["", "shipped", "arm", "model"]

# (a product file, a header it must not find): of a layer above, or of a stand-in.
PLANTS = [
    ("desktop/link/Connection.cpp", "desktop/view/QuorvantView.h"),
    ("desktop/link/FrameExchange.cpp", "desktop/shell/MainFrame.h"),
    ("desktop/link/Connection.h", "desktop/view/QuorvantView.h"),
    ("desktop/view/QuorvantView.cpp", "desktop/shell/MainFrame.h"),
    ("common/DIBSection.cpp", "device/ScreenServer.h"),
    ("common/GrowBuffer.cpp", "desktop/link/Connection.h"),
    ("common/ImageHeader.cpp", "platform/winkit/Window.h"),
    ("device/ScreenServer.cpp", "desktop/link/FrameExchange.h"),
    ("platform/winkit/Window.h", "desktop/view/QuorvantView.h"),
    ("platform/threads/CriticalSection.h", "platform/winkit/AppModule.h"),
    ("platform/rapi/rapi.h", "device/ScreenServer.h"),
    # The stand-ins, from every product layer.
    ("device/ScreenServer.cpp", "emulator/rapi/net/TcpRapiStream.h"),
    ("device/InputInjection.cpp", "emulator/rapi/service/HandheldInput.h"),
    ("desktop/link/RapiLibrary.cpp", "emulator/rapi/RapiStreamBase.h"),
    ("desktop/view/ViewConnection.cpp", "emulator/rapi/net/Winsock.h"),
    ("desktop/shell/MainFrame.cpp", "emulator/rapi/service/RapiService.h"),
    ("platform/rapi/rapi.h", "emulator/rapi/RapiStreamBase.h"),
]
PRODUCT = ("common", "device", "desktop", "platform")


def compile_commands():
    """Every compile in every tree: (tree, what it compiles, directory, argv), where what it
    compiles is a product file's path from the source root, or for a header check the header's."""
    found = []
    for tree in TREES:
        path = os.path.join(BUILD, tree, "compile_commands.json")
        with open(path) as f:
            for entry in json.load(f):
                compiled = os.path.relpath(entry["file"], SOURCE)
                if "-headers/" in entry["file"]:
                    compiled = header_checked_by(entry["file"])
                found.append((tree or "build", compiled, entry["directory"], shlex.split(entry["command"])))
    return found


def header_checked_by(unit):
    """The header (from the source root) that a header-check unit includes alone."""
    with open(unit) as f:
        name = re.fullmatch(r'#include "([^"/]+)"\n', f.read()).group(1)
    owners = [os.path.join(top, folder, name) for top in PRODUCT
              for folder, _, files in os.walk(os.path.join(SOURCE, top)) if name in files]
    assert len(owners) == 1, (unit, owners)
    return os.path.relpath(owners[0], SOURCE)


def write_copy(scratch, path, header=None):
    """A copy of path under scratch, with #include of header's name after its last include;
    returns the copy's path and the planted line's number."""
    with open(os.path.join(SOURCE, path)) as f:
        lines = f.read().splitlines(keepends=True)
    line = None
    if header:
        last = max(i for i, text in enumerate(lines) if text.startswith("#include"))
        lines.insert(last + 1, '#include "%s"\n' % os.path.basename(header))
        line = last + 2
    copy = os.path.join(scratch, "planted" if header else "plain", path)
    os.makedirs(os.path.dirname(copy), exist_ok=True)
    with open(copy, "w") as f:
        f.writelines(lines)
    return copy, line


def compile_copy(directory, argv, copy):
    """Runs a compile command on copy in place of the file it compiles (a header's copy through
    a unit that includes it), with the object beside the copy."""
    unit = copy
    if copy.endswith(".h"):
        unit = copy + ".cpp"
        with open(unit, "w") as f:
            f.write('#include "%s"\n' % copy)
    args = list(argv)
    args[args.index("-c") + 1] = unit
    args[args.index("-o") + 1] = unit + ".o"
    return subprocess.run(args, cwd=directory, capture_output=True, text=True, env={**os.environ, "LC_ALL": "C"})


class Layers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.commands = compile_commands()

    def test_each_planted_include_fails_in_every_compile_of_its_file(self):
        cases = []
        for path, header in PLANTS:
            self.assertTrue(os.path.isfile(os.path.join(SOURCE, header)), header)
            compiles = [c for c in self.commands if c[1] == path]
            self.assertTrue(compiles, "no tree compiles " + path)
            cases += [(c, header) for c in compiles]

        with tempfile.TemporaryDirectory() as scratch, ThreadPoolExecutor(max_workers=4) as pool:

            def run(numbered):
                # A folder for each case: a planted copy of a header beside the copy of a source
                # that includes it would be found first, and fail the other case at its line.
                number, ((tree, path, directory, argv), header) = numbered
                own = os.path.join(scratch, str(number))
                plain, _ = write_copy(own, path)
                planted, line = write_copy(own, path, header)
                return compile_copy(directory, argv, plain), compile_copy(directory, argv, planted), planted, line

            for ((tree, path, _, _), header), (plain, planted, copy, line) in zip(cases, pool.map(run, enumerate(cases))):
                with self.subTest(tree=tree, file=path, header=header):
                    self.assertEqual(plain.returncode, 0, plain.stderr)
                    self.assertNotEqual(planted.returncode, 0, "%s found %s" % (path, header))
                    # gcc: "fatal error: X.h: No such file or directory"; clang: "'X.h' file not found".
                    name = re.escape(os.path.basename(header))
                    self.assertRegex(planted.stderr, r"%s:%d:\d+: fatal error: (%s: No such file or directory|'%s' file not found)"
                                     % (re.escape(copy), line, name, name))

    def test_product_includes_name_no_folder(self):
        # The include path decides what a source finds only while no include names a folder of
        # ours ("../view/QuorvantView.h" would find it from beside the source).
        named = []
        for top in PRODUCT:
            for folder, _, files in os.walk(os.path.join(SOURCE, top)):
                for name in sorted(n for n in files if n.endswith((".h", ".cpp"))):
                    path = os.path.join(folder, name)
                    with open(path) as f:
                        for number, text in enumerate(f, 1):
                            match = re.match(r'\s*#\s*include\s*(["<])([^">]*)', text)
                            if match and (match.group(1) == '"' and "/" in match.group(2) or ".." in match.group(2)):
                                named.append("%s:%d: %s" % (os.path.relpath(path, SOURCE), number, text.strip()))
        self.assertEqual(named, [])


if __name__ == "__main__":
    unittest.main()
