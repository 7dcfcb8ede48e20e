"""The release folder (build/release): exactly the two deliverables, stripped, with a SHA256SUMS
that checks, and the same bytes from a clean build of the same sources in another folder.

    QV_RELEASE_DIR=... QV_BIN_DIR=... QV_SOURCE_DIR=... QV_TOOLCHAIN=... QV_BUILD_TYPE=... \\
    QV_WORK_DIR=... python3 -m unittest test_release
"""
import os
import shutil
import subprocess
import sys
import time
import unittest

from pe_image import PeImage

RELEASE = os.environ["QV_RELEASE_DIR"]
BIN = os.environ["QV_BIN_DIR"]
SOURCE = os.environ["QV_SOURCE_DIR"]
BUILD = os.path.dirname(RELEASE)

# Each deliverable, the machine it is built for, and the binary of the build it comes from.
IMAGE_FILE_MACHINE_I386 = 0x14C
IMAGE_FILE_MACHINE_ARM = 0x1C0
DELIVERABLES = {
    "Quorvant.exe": (IMAGE_FILE_MACHINE_I386, os.path.join(BIN, "Quorvant.exe")),
    "Pellisard.dll": (IMAGE_FILE_MACHINE_ARM, os.path.join(BIN, "arm", "Pellisard.dll")),
}
SYMBOL_SIZE = 18  # a COFF symbol table entry; the long-name string table follows the table


def section_names(image):
    """The sections' names, long ones ("/4": an offset into the string table) read out."""
    strings = image.symbol_table + SYMBOL_SIZE * image.symbol_count
    names = []
    for s in image.sections:
        name = s["name"]
        if name.startswith("/") and name[1:].isdigit() and image.symbol_table:
            start = strings + int(name[1:])
            name = image.data[start:image.data.index(b"\0", start)].decode("ascii", "replace")
        names.append(name)
    return names


def contents(image, section):
    return image.data[section["raw"]:section["raw"] + section["rawsize"]]


def is_debug_section(name):
    """Debug information, or a long name with no string table left to read it from."""
    return name.startswith((".debug", ".zdebug", "/"))


def unstripped_parts(path):
    """What of a symbol table and debug information the image still carries, in words."""
    image = PeImage(path)
    parts = []
    # The header may still point at a string table with no symbols: it holds the long names of
    # sections that ship (.eh_frame, which the viewer's exceptions unwind by).
    if image.symbol_count:
        parts.append("a symbol table of %d entries" % image.symbol_count)
    debug = [n for n in section_names(image) if is_debug_section(n)]
    if debug:
        parts.append("debug sections %s" % ", ".join(debug))
    return parts


def where_they_differ(name, ours, theirs, folders):
    """A failure message: how many bytes differ, the first ones, and the folder paths in ours."""
    if len(ours) != len(theirs):
        head = "%s: %d bytes here, %d from the other folder" % (name, len(ours), len(theirs))
    else:
        offsets = [i for i in range(len(ours)) if ours[i] != theirs[i]]
        head = "%s: %d bytes differ, first at %s" % (name, len(offsets), ", ".join("%#x" % i for i in offsets[:8]))
    named = [f for f in folders if f.encode() in ours or f.encode("utf-16-le") in ours]
    return head + ("; it holds the path %s" % ", ".join(named) if named else "")


class ReleaseFolder(unittest.TestCase):
    def test_holds_the_two_deliverables_for_their_machines_and_the_sums(self):
        self.assertEqual(sorted(os.listdir(RELEASE)), sorted(list(DELIVERABLES) + ["SHA256SUMS"]))
        for name, (machine, _) in DELIVERABLES.items():
            with self.subTest(name=name):
                self.assertEqual(PeImage(os.path.join(RELEASE, name)).machine, machine)

    def test_deliverables_are_the_builds_binaries_stripped_and_unstamped(self):
        for name, (_, built) in DELIVERABLES.items():
            with self.subTest(name=name):
                path = os.path.join(RELEASE, name)
                self.assertEqual(unstripped_parts(path), [])
                self.assertEqual(PeImage(path).timestamp, 0, "a time stamp in the PE header")
                # Every section that ships is the built one's, byte for byte.
                ours, theirs = PeImage(path), PeImage(built)
                shipped = dict(zip(section_names(ours), ours.sections))
                self.assertEqual(sorted(shipped), sorted(n for n in section_names(theirs)
                                                         if not is_debug_section(n)))
                for section_name, section in zip(section_names(theirs), theirs.sections):
                    if section_name in shipped:
                        self.assertTrue(contents(ours, shipped[section_name]) == contents(theirs, section),
                                        "%s differs from the built one's" % section_name)

    def test_the_stripped_check_catches_the_viewer_as_built(self):
        # The build's own Quorvant.exe keeps its symbols for the tests that read them.
        self.assertNotEqual(unstripped_parts(os.path.join(BIN, "Quorvant.exe")), [])

    def test_sums_check_inside_the_folder_and_name_both_deliverables(self):
        result = subprocess.run(["sha256sum", "-c", "--strict", "SHA256SUMS"], cwd=RELEASE,
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(os.path.join(RELEASE, "SHA256SUMS")) as f:
            listed = sorted(line.split("  ", 1)[1].rstrip("\n") for line in f)
        self.assertEqual(listed, sorted(DELIVERABLES))


def copy_sources(source, dest):
    """The tree's tracked and new files (what a build of it compiles), not its build folders."""
    listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            check=True, capture_output=True).stdout
    for relative in filter(None, listed.decode().split("\0")):
        origin = os.path.join(source, relative)
        if not os.path.lexists(origin):
            continue  # deleted in the working tree, so not built either
        os.makedirs(os.path.dirname(os.path.join(dest, relative)), exist_ok=True)
        shutil.copy2(origin, os.path.join(dest, relative), follow_symlinks=False)


class CleanBuildElsewhere(unittest.TestCase):
    """The same sources copied into another folder and built there from nothing (only the release
    folder and what it needs: the shipped and the handheld trees) give the same release bytes."""

    def setUp(self):
        self.work = os.environ["QV_WORK_DIR"]
        shutil.rmtree(self.work, ignore_errors=True)  # what a cut-off run left
        self.addCleanup(shutil.rmtree, self.work, True)

    def test_gives_the_same_bytes(self):
        source = os.path.join(self.work, "sources-elsewhere")
        build = os.path.join(self.work, "another-build")
        copy_sources(SOURCE, source)
        log_path = os.path.join(self.work, "build.log")
        started = time.monotonic()
        with open(log_path, "w") as log:
            for command in (
                    ["cmake", "-S", source, "-B", build,
                     "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(source, os.environ["QV_TOOLCHAIN"]),
                     "-DCMAKE_BUILD_TYPE=" + os.environ["QV_BUILD_TYPE"]],
                    ["cmake", "--build", build, "--target", "release", "-j%d" % len(os.sched_getaffinity(0))]):
                if subprocess.run(command, stdout=log, stderr=subprocess.STDOUT).returncode:
                    with open(log_path) as f:
                        self.fail("%s failed:\n%s" % (" ".join(command), f.read()[-4000:]))
        print("the clean build elsewhere took %.1f s" % (time.monotonic() - started), file=sys.stderr)

        elsewhere = os.path.join(build, "release")
        self.assertEqual(sorted(os.listdir(elsewhere)), sorted(os.listdir(RELEASE)))
        folders = [SOURCE, BUILD, source, build]
        for name in sorted(os.listdir(RELEASE)):
            with self.subTest(name=name):
                with open(os.path.join(RELEASE, name), "rb") as f:
                    ours = f.read()
                with open(os.path.join(elsewhere, name), "rb") as f:
                    theirs = f.read()
                if ours != theirs:
                    self.fail(where_they_differ(name, ours, theirs, folders))


if __name__ == "__main__":
    unittest.main()
