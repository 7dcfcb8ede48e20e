"""The prefixes we make: each a copy of its folder's template that leaves the template as it
was, made again when its making was cut off or its system files went, the template made once
however many makers start at once; and when Wine itself fails, its own words reach the user."""
import os
import shutil
import signal
import stat
import subprocess
import tempfile
import textwrap
import time
import unittest

from harness.session import build_dir
from harness.waiting import wait_until
from harness.xenv import WINE_ENV_SH, Xvfb, prefix_env

TEMPLATE = ".qv-template"
MARK = ".qv-ready"


def manifest(folder):
    """Every file and link under folder with what an in-place write or a replacement changes."""
    files = {}
    for top, dirs, names in os.walk(folder):
        for name in dirs + names:
            path = os.path.join(top, name)
            st = os.lstat(path)
            if not stat.S_ISDIR(st.st_mode):
                files[os.path.relpath(path, folder)] = (st.st_ino, st.st_size, st.st_mtime_ns)
    return files


def fake_bin(folder, wineboot_body):
    """A folder to put first on PATH, with a wineboot of the given shell body."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "wineboot")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + textwrap.dedent(wineboot_body))
    os.chmod(path, 0o755)
    return folder


class Prefixes(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = Xvfb("640x480")

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def scratch(self, name):
        """A folder of prefixes of the test's own, with no template yet."""
        folder = tempfile.mkdtemp(prefix=name + "-", dir=build_dir())
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def env(self, prefix, **extra):
        env = prefix_env(prefix, self.x.display)
        env.update(extra)
        return env

    def make(self, prefix, *size, env=None):
        return subprocess.run(["bash", WINE_ENV_SH, "prefix", prefix] + list(size), env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=900)

    def assertMade(self, prefix, *size, env=None):
        done = self.make(prefix, *size, env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.addCleanup(self.stop, prefix)

    def stop(self, prefix):
        subprocess.run(["bash", WINE_ENV_SH, "prefix-stop", prefix], env=self.env(prefix),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=300)

    def wine(self, prefix, *args):
        done = subprocess.run(["wine"] + list(args), env=self.env(prefix), stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=300)
        self.assertEqual(done.returncode, 0, "wine %s in %s: %s" % (" ".join(args), prefix, done.stderr))
        return done.stdout

    def assertWork(self, prefixes):
        """A Wine program runs in each prefix (all at once: each start takes its prefix seconds)."""
        runs = [(prefix, subprocess.Popen(["wine", "cmd", "/c", "echo", "works"], env=self.env(prefix),
                                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE, text=True)) for prefix in prefixes]
        for prefix, run in runs:
            out, err = run.communicate(timeout=300)
            self.assertEqual((run.returncode, out.strip()), (0, "works"), "in %s: %s" % (prefix, err))

    def wait_for_server(self, prefix):
        """The prefix's server ended, so that what it holds of the registry is on disk."""
        subprocess.run(["wineserver", "-w"], env=self.env(prefix), stdin=subprocess.DEVNULL, timeout=300,
                       check=True)

    def test_a_prefix_cut_off_or_without_its_system_files_is_made_again_from_the_template(self):
        folder = os.path.join(build_dir(), "wine")
        boots = os.path.join(self.scratch("prefix-boots"), "boots")
        counting = fake_bin(os.path.dirname(boots), """\
            echo "$WINEPREFIX" >>%s
            exec %s "$@"
            """ % (boots, shutil.which("wineboot")))
        breakages = {
            "its mark missing (its making cut off)": lambda p: os.remove(os.path.join(p, MARK)),
            "its drive_c removed": lambda p: shutil.rmtree(os.path.join(p, "drive_c")),
            "its system.reg removed": lambda p: os.remove(os.path.join(p, "system.reg")),
        }
        prefixes = [os.path.join(folder, "prefix-check-%d" % n) for n in range(len(breakages))]
        for prefix, (what, breakage) in zip(prefixes, breakages.items()):
            with self.subTest(what):
                shutil.rmtree(prefix, ignore_errors=True)
                self.assertMade(prefix)
                breakage(prefix)
                started = time.monotonic()
                self.assertMade(prefix, env=dict(os.environ, PATH=counting + os.pathsep + os.environ["PATH"]))
                print("%s: made again in %.3f s" % (what, time.monotonic() - started))
                self.assertFalse(os.path.exists(boots), "made again by wineboot, not from the template")
        self.assertWork(prefixes)

    def test_using_a_prefix_leaves_its_template_as_it_was_and_keeps_the_settings_its_own(self):
        prefix = os.path.join(build_dir(), "wine", "prefix-check-use")
        shutil.rmtree(prefix, ignore_errors=True)
        self.assertMade(prefix, "320x240")
        template = os.path.join(build_dir(), "wine", TEMPLATE)
        before = manifest(template)

        desktops = self.wine(prefix, "reg", "query", r"HKCU\Software\Wine\Explorer\Desktops", "/v", "handheld")
        self.assertIn("320x240", desktops)
        self.wine(prefix, "reg", "add", r"HKCU\Software\QvTemplateCheck", "/v", "used", "/d", "yes", "/f")
        self.wine(prefix, "reg", "add", r"HKLM\Software\QvTemplateCheck", "/v", "used", "/d", "yes", "/f")
        self.wait_for_server(prefix)

        for reg in ("user.reg", "system.reg"):
            with open(os.path.join(prefix, reg)) as f:
                self.assertIn("QvTemplateCheck", f.read(), "the key reached the prefix's own " + reg)
        after = manifest(template)
        changed = sorted(path for path in set(before) | set(after) if before.get(path) != after.get(path))
        self.assertEqual(changed, [], "files of the template changed by a prefix made from it")
        with open(os.path.join(template, "user.reg")) as f:
            self.assertNotIn("Explorer\\\\Desktops", f.read(), "the desktop size is the prefix's own")

    def test_a_cut_off_making_is_undone_and_concurrent_makers_make_one_template_for_older_prefixes(self):
        folder = self.scratch("prefix-race")
        boots = os.path.join(folder, "boots")
        counting = fake_bin(os.path.join(folder, "bin"), """\
            echo "$WINEPREFIX" >>%s
            exec %s "$@"
            """ % (boots, shutil.which("wineboot")))
        env = dict(os.environ, PATH=counting + os.pathsep + os.environ["PATH"])

        # A maker killed while Wine makes the template, as a run cut off at its start is; what
        # Wine had started for it carries a mark, by which it is ended too.
        mark = str(os.getpid())
        cut = subprocess.Popen(["bash", WINE_ENV_SH, "prefix", os.path.join(folder, "cut")],
                               env=dict(env, QV_PREFIX_TEST_CUT=mark), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        wait_until(lambda: any(os.path.isdir(os.path.join(folder, n, "drive_c"))
                               for n in os.listdir(folder) if n.startswith(".qv-making")),
                   "the cut-off maker's template to be half-made")
        os.killpg(cut.pid, signal.SIGKILL)
        cut.wait()
        subprocess.run(["bash", "-c", 'source "$1" && qv_end_marked "QV_PREFIX_TEST_CUT=$2" 30', "-", WINE_ENV_SH, mark],
                       check=True, timeout=120)

        # A prefix of an older template, whose files only it still holds, goes with the old
        # template; a folder that is no prefix of ours stays.
        for name, mark in (("older", "a key of an older Wine\n"), ("not-a-prefix", None)):
            os.makedirs(os.path.join(folder, name, "drive_c"))
            if mark:
                with open(os.path.join(folder, name, MARK), "w") as f:
                    f.write(mark)

        names = ["cut"] + ["maker-%d" % n for n in range(4)]
        makers = [subprocess.Popen(["bash", WINE_ENV_SH, "prefix", os.path.join(folder, name)], env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   text=True) for name in names]
        for name, maker in zip(names, makers):
            _, err = maker.communicate(timeout=900)
            self.assertEqual(maker.returncode, 0, "%s: %s" % (name, err))
            self.addCleanup(self.stop, os.path.join(folder, name))
        with open(boots) as f:
            self.assertEqual(len(f.read().splitlines()), 2, "wineboot runs: the cut-off one and one more")
        self.assertEqual(sorted(n for n in os.listdir(folder) if n.startswith(".qv-making")), [],
                         "what the cut-off maker left")
        self.assertFalse(os.path.exists(os.path.join(folder, "older")))
        self.assertTrue(os.path.exists(os.path.join(folder, "not-a-prefix", "drive_c")))
        self.assertWork([os.path.join(folder, name) for name in names])

    def test_when_wine_fails_making_a_prefix_its_own_words_reach_the_user(self):
        folder = self.scratch("prefix-fail")
        failing = fake_bin(os.path.join(folder, "bin"), """\
            echo "wine: could not load the 32-bit loader (a fake that fails)" >&2
            exit 53
            """)
        prefix = os.path.join(folder, "failing")
        done = self.make(prefix, env=dict(os.environ, PATH=failing + os.pathsep + os.environ["PATH"]))
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("wineboot", done.stderr, "names the step that failed")
        self.assertIn("wine: could not load the 32-bit loader (a fake that fails)", done.stderr)
        self.assertEqual(sorted(n for n in os.listdir(folder) if n != "bin" and not n.endswith(".lock")), [],
                         "nothing half-made is left")


if __name__ == "__main__":
    unittest.main()
