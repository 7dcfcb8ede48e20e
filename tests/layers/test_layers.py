"""The layers are held by the build: every compile of a product source, as its tree's compile
command gives it, finds only its own layer and those below. A copy of the source with one
include planted must fail on that include and name the copy and the header; the same copy
without it must compile, so that the failure is the include path's and nothing else's."""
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

# (a product source, a header it must not find): a layer above, or a stand-in.
PLANTS = [
    ("desktop/link/Connection.cpp", "desktop/view/QuorvantView.h"),
    ("desktop/link/FrameExchange.cpp", "desktop/shell/MainFrame.h"),
    ("desktop/view/QuorvantView.cpp", "desktop/shell/MainFrame.h"),
    ("common/DIBSection.cpp", "device/ScreenServer.h"),
    ("common/GrowBuffer.cpp", "desktop/link/Connection.h"),
    ("common/ImageHeader.cpp", "platform/winkit/Window.h"),
    ("device/ScreenServer.cpp", "desktop/link/FrameExchange.h"),
    ("device/ScreenServer.cpp", "emulator/rapi/net/TcpRapiStream.h"),
    ("device/InputInjection.cpp", "emulator/rapi/service/HandheldInput.h"),
    ("desktop/link/RapiLibrary.cpp", "emulator/rapi/RapiStreamBase.h"),
    ("desktop/view/ViewConnection.cpp", "emulator/rapi/net/Winsock.h"),
    ("desktop/shell/MainFrame.cpp", "emulator/rapi/service/RapiService.h"),
]
PRODUCT = ("common", "device", "desktop", "platform")


def compile_commands():
    """Every compile of a product source in every tree: (tree, source, directory, argv)."""
    found = []
    for tree in TREES:
        path = os.path.join(BUILD, tree, "compile_commands.json")
        with open(path) as f:
            for entry in json.load(f):
                source = os.path.relpath(entry["file"], SOURCE)
                found.append((tree or "build", source, entry["directory"], shlex.split(entry["command"])))
    return found


def compile_copy(directory, argv, original, copy):
    """Runs the compile command on copy in place of original, with its object beside the copy."""
    args = list(argv)
    args[args.index(original)] = copy
    args[args.index("-o") + 1] = copy + ".o"
    return subprocess.run(args, cwd=directory, capture_output=True, text=True, env={**os.environ, "LC_ALL": "C"})


def write_copy(scratch, source, header=None):
    """A copy of source under scratch, with #include of header's name after its last include;
    returns the copy's path and the planted line's number."""
    with open(os.path.join(SOURCE, source)) as f:
        lines = f.read().splitlines(keepends=True)
    line = None
    if header:
        last = max(i for i, text in enumerate(lines) if text.startswith("#include"))
        lines.insert(last + 1, '#include "%s"\n' % os.path.basename(header))
        line = last + 2
    copy = os.path.join(scratch, "planted" if header else "plain", source)
    os.makedirs(os.path.dirname(copy), exist_ok=True)
    with open(copy, "w") as f:
        f.writelines(lines)
    return copy, line


class Layers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.commands = compile_commands()

    def test_each_planted_include_fails_in_every_compile_of_its_source(self):
        cases = []
        for source, header in PLANTS:
            self.assertTrue(os.path.isfile(os.path.join(SOURCE, header)), header)
            compiles = [c for c in self.commands if c[1] == source]
            self.assertTrue(compiles, "no tree compiles " + source)
            cases += [(c, header) for c in compiles]
        with tempfile.TemporaryDirectory() as scratch, ThreadPoolExecutor(max_workers=4) as pool:

            def run(case):
                (tree, source, directory, argv), header = case
                own = os.path.join(scratch, tree, os.path.basename(header))
                plain, _ = write_copy(own, source)
                planted, line = write_copy(own, source, header)
                original = os.path.join(SOURCE, source)
                return (compile_copy(directory, argv, original, plain),
                        compile_copy(directory, argv, original, planted), planted, line)

            for ((tree, source, _, _), header), (plain, planted, copy, line) in zip(cases, pool.map(run, cases)):
                with self.subTest(tree=tree, source=source, header=header):
                    self.assertEqual(plain.returncode, 0, plain.stderr)
                    self.assertNotEqual(planted.returncode, 0, "%s found %s" % (source, header))
                    name = os.path.basename(header)
                    # gcc: "fatal error: X.h: No such file or directory"; clang: "'X.h' file not found".
                    self.assertRegex(planted.stderr, r"%s:%d:\d+: fatal error: (%s: No such file or directory|'%s' file not found)"
                                     % (re.escape(copy), line, re.escape(name), re.escape(name)))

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
