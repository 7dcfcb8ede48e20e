"""The ARM build after the toolchain's key changes (scripts/arm-toolchain.sh names its cache
folder by the binutils-source version and its own hash): configured again with the new folder
and the old one removed, as the README invites, it still builds, and nothing of it names the
old folder.

It works in a cache folder of its own (QUORVANT_CACHE), seeded with a copy of the built
toolchain, so the shared cache is only read. The new key is that of a copy of the script with
one more line; its folder is seeded by copying too, as the script would have built it.

    QV_SOURCE_DIR=... QV_CE_BINUTILS=... QV_SCRATCH=... python3 -m unittest test_arm_toolchain_key
"""
import hashlib
import os
import shutil
import subprocess
import unittest

TIMEOUT_S = 900  # two builds of the ARM tree: under a minute idle, many times that on a loaded machine


def toolchain_folder(script, cache):
    """What the script prints: its cache folder, ready."""
    env = dict(os.environ, QUORVANT_CACHE=cache)
    return subprocess.run(["bash", script], env=env, check=True, capture_output=True, text=True,
                          timeout=60).stdout.strip()


class ToolchainKeyChange(unittest.TestCase):
    def setUp(self):
        self.root = os.environ["QV_SOURCE_DIR"]
        self.shared = os.environ["QV_CE_BINUTILS"]
        self.scratch = os.environ["QV_SCRATCH"]
        # Also what a cut-off run left.
        shutil.rmtree(self.scratch, ignore_errors=True)
        os.makedirs(self.scratch)
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.cache = os.path.join(self.scratch, "cache")
        self.tree = os.path.join(self.scratch, "arm")

    def build(self, binutils):
        configure = subprocess.run(
            ["cmake", "-S", self.root, "-B", self.tree,
             "-DCMAKE_TOOLCHAIN_FILE=%s/cmake/arm-wince-clang.cmake" % self.root, "-DCMAKE_BUILD_TYPE=MinSizeRel",
             "-DQUORVANT_CE_BINUTILS=%s" % binutils, "-DQUORVANT_BIN_DIR=%s/bin" % self.scratch],
            capture_output=True, text=True, timeout=TIMEOUT_S)
        self.assertEqual(configure.returncode, 0, configure.stdout[-3000:] + configure.stderr[-3000:])
        build = subprocess.run(["cmake", "--build", self.tree, "-j%d" % min(8, os.cpu_count() or 1)],
                               capture_output=True, text=True, timeout=TIMEOUT_S)
        self.assertEqual(build.returncode, 0, build.stdout[-3000:] + build.stderr[-3000:])
        with open(os.path.join(self.scratch, "bin", "Pellisard.dll"), "rb") as f:
            return f.read()

    def test_a_new_key_with_the_old_folder_removed_builds(self):
        script = os.path.join(self.root, "scripts", "arm-toolchain.sh")
        old = os.path.join(self.cache, os.path.basename(self.shared))
        shutil.copytree(self.shared, old, symlinks=True)
        self.assertEqual(toolchain_folder(script, self.cache), old, "the seeded folder is the script's key")
        first = self.build(old)

        changed = os.path.join(self.scratch, "arm-toolchain.sh")
        with open(script, "rb") as f:
            text = f.read() + b"# another build of the toolchain\n"
        with open(changed, "wb") as f:
            f.write(text)
        new = old[:old.rindex("-") + 1] + hashlib.sha256(text).hexdigest()[:12]
        shutil.copytree(old, new, symlinks=True)
        self.assertEqual(toolchain_folder(changed, self.cache), new, "the changed script has a key of its own")
        shutil.rmtree(old)

        second = self.build(new)
        self.assertEqual(second, first, "the same sources and tools make the same DLL")
        # What the build runs: the cache and each target's rules, flags and link line. (Objects
        # of the old folder's zlib stay behind as files nothing builds from.)
        rules = ("CMakeCache.txt", "build.make", "flags.make", "link.txt")
        stale = []
        for folder, _, files in os.walk(self.tree):
            for name in files:
                if name in rules:
                    with open(os.path.join(folder, name), errors="replace") as f:
                        if old in f.read():
                            stale.append(os.path.relpath(os.path.join(folder, name), self.tree))
        self.assertEqual(stale, [], "build files that still name the removed folder")


if __name__ == "__main__":
    unittest.main()
