"""Our scripts end what they started however they are stopped: a runner's time-out, TERM to the
script, TERM twice to its group, Ctrl+C, the demo's harness terminated or killed. Nothing that
carries the run's mark is left within 30 s, and the next run starts. A run killed with its
group (kill -9) cannot clean up: what it left carries its mark, and the next run of the same
folder ends it before it starts, and passes.

Each run here is the script as a user starts it, in a session of its own (so that its group can
be signalled without reaching this test) and in a folder of its own: the test command runs one
quick test from this build through a ctest folder of its own, with two prefixes of its own, and
the demo and the launcher run under names of their own."""
import os
import signal
import subprocess
import unittest

from harness.handheld import handheld_state_file
from harness.session import ROOT, build_dir
from harness.stopping import STOPS, hold_stops
from harness.waiting import wait_until
from harness.xenv import kill_pid, processes_with, started_at

# Nothing of a stopped run may be left after this long (seconds).
SETTLE = 30
# Bound for a run to come as far as it is stopped at, or to end by itself (seconds).
RUN_BOUND = 300

EARLIER_RUN_ENDED = "ending what an earlier run left behind"


# The runs that are still going: each lives in a session of its own, out of reach of a stop
# of the test command that runs this test.
RUNS = set()


def _stopped(signum, frame):
    # unittest takes a SystemExit in a subtest for a failure and goes on to the next, and skips
    # the cleanups on Ctrl+C: a stop of this test ends the runs here, and the test with them.
    hold_stops()
    for run in list(RUNS):
        run.end_anyway()
    os._exit(128 + signum)


def setUpModule():
    for sig in STOPS + (signal.SIGINT,):
        signal.signal(sig, _stopped)


def _terminal_signals():
    # Started by a shell in the background, the test runner may ignore SIGINT, and an ignored
    # signal stays ignored across exec: a Ctrl+C reaches a script from a terminal as default.
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(c) for c in f.read().split()]
    except OSError:
        return []


def names(pids):
    out = []
    for pid in pids:
        try:
            with open("/proc/%d/comm" % pid) as f:
                out.append(f.read().strip())
        except OSError:
            pass
    return out


class Run:
    """A script in a session of its own, its output in LOG. With a runner's time-out in front
    of it, the script is the time-out's child. What is the run's: whatever carries the mark the
    script gives (NAME=FOLDER/PID:START, PID and START its shell's), and any Wine process of a
    prefix whose path begins with one of PREFIXES."""

    def __init__(self, args, env, log, mark_name, folder, prefixes, timeout=False):
        self.log = log
        self.prefixes = ["WINEPREFIX=" + os.path.realpath(p) for p in prefixes]
        if timeout:
            args = ["timeout", str(RUN_BOUND)] + args
        with open(log, "w") as out:
            self.proc = subprocess.Popen(args, env=env, cwd=ROOT, start_new_session=True,
                                         preexec_fn=_terminal_signals, stdin=subprocess.DEVNULL,
                                         stdout=out, stderr=subprocess.STDOUT)
        self.script = wait_until(lambda: children(self.proc.pid), "the script under the time-out")[0] \
            if timeout else self.proc.pid
        self.mark = "%s=%s/%d:%s" % (mark_name, os.path.realpath(folder), self.script, started_at(self.script))

    def output(self):
        with open(self.log) as f:
            return f.read()

    def mine(self):
        return processes_with(lambda environ: self.mark in environ or any(
            entry.startswith(p) for entry in environ for p in self.prefixes))

    def signal_group(self, sig):
        try:
            os.killpg(self.proc.pid, sig)
        except ProcessLookupError:
            pass

    def ended(self):
        try:
            return self.proc.wait(RUN_BOUND)
        except subprocess.TimeoutExpired:
            self.signal_group(signal.SIGKILL)
            raise AssertionError("the run did not end %d s after its stop:\n%s" % (RUN_BOUND, self.output()))

    def end_anyway(self):
        """For the test's own cleanup, after a failure: nothing of the run survives this."""
        self.signal_group(signal.SIGKILL)
        self.proc.wait()
        for pid in self.mine():
            kill_pid(pid)
        RUNS.discard(self)


class Stops(unittest.TestCase):
    def start(self, *args, **kwargs):
        run = Run(*args, **kwargs)
        RUNS.add(run)
        self.addCleanup(run.end_anyway)
        return run

    def assertNothingLeft(self, run, how):
        try:
            wait_until(lambda: not run.mine(), "nothing of the run to be left", timeout=SETTLE)
        except AssertionError:
            self.fail("%s: %s still running %d s after the run ended:\n%s"
                      % (how, names(run.mine()), SETTLE, run.output()))

    def assertStoppedRunsEnd(self, running, ways):
        """For each (how, start, stop), a run start() gives is stopped with stop(run) once
        running(run) holds, ends, and leaves nothing; the next way's run is the next run."""
        for n, (how, start, stop) in enumerate(ways):
            with self.subTest(how):
                run = start()
                wait_until(lambda: running(run) or run.proc.poll() is not None,
                           "the run to come as far as its stop", timeout=RUN_BOUND)
                self.assertIsNone(run.proc.poll(), "ended before its stop:\n" + run.output())
                if n:
                    self.assertNotIn(EARLIER_RUN_ENDED, run.output(), "the run before left something")
                stop(run)
                self.assertNotEqual(run.ended(), 0)
                self.assertNothingLeft(run, how)

    def assertKilledRunEndedByTheNext(self, start, running):
        """kill -9 of a run and its group leaves what carries its mark; the next run ends it
        before it starts and passes. Returns the next run's output."""
        killed = start()
        wait_until(lambda: running(killed) or killed.proc.poll() is not None,
                   "the run to come as far as its stop", timeout=RUN_BOUND)
        killed.signal_group(signal.SIGKILL)
        killed.ended()
        self.assertTrue(killed.mine(), "a run killed with its group leaves Wine's own programs")

        following = start(until_done=True)
        self.assertEqual(following.ended(), 0, following.output())
        self.assertIn(EARLIER_RUN_ENDED, following.output())
        self.assertEqual(killed.mine(), [])
        self.assertNothingLeft(following, "the run after the killed one")
        return following.output()


def term_twice(run):
    run.signal_group(signal.SIGTERM)
    run.signal_group(signal.SIGTERM)


class TestCommand(Stops):
    """scripts/test.sh, stopped while ctest runs a Wine test (common_tests, again and again)."""

    def setUp(self):
        build = build_dir()
        self.folder = os.path.join(build, "stopped-runs", "tests")
        os.makedirs(self.folder, exist_ok=True)
        # ctest keeps its logs in the folder it runs in: one of its own, naming this build's test.
        with open(os.path.join(self.folder, "CTestTestfile.cmake"), "w") as f:
            f.write('subdirs("%s")\n' % os.path.join(build, "tests", "common"))
        link = os.path.join(self.folder, "bin")
        if not os.path.islink(link):
            os.symlink(os.path.join(build, "bin"), link)
        # Its prefixes beside the others, from their template.
        self.prefixes = os.path.join(build, "wine", "stopped-")
        self.env = dict(os.environ, QUORVANT_BUILD=self.folder, QUORVANT_SKIP_BUILD="1",
                        QUORVANT_TEST_PREFIXES=self.prefixes)
        self.runs = 0

    def run_tests(self, until_done=False, timeout=False):
        self.runs += 1
        # Again and again until stopped; should this test be killed before it can end the run,
        # the run still ends by itself, a few minutes later.
        repeat = [] if until_done else ["--repeat", "until-fail:1000"]
        return self.start(["bash", "scripts/test.sh", "-R", "^common_tests$"] + repeat, self.env,
                          os.path.join(self.folder, "run-%d.log" % self.runs), "QV_TEST_OWNER",
                          self.folder, [self.prefixes + "desktop", self.prefixes + "device"], timeout=timeout)

    @staticmethod
    def ctest_running(run):
        return "common_tests.ex" in names(run.mine())

    def test_every_stop_leaves_nothing_and_a_killed_run_is_ended_by_the_next(self):
        self.assertStoppedRunsEnd(self.ctest_running, [
            # A time-out sends its TERM to the script, then to the whole group.
            ("a runner's time-out", lambda: self.run_tests(timeout=True),
             lambda run: os.kill(run.proc.pid, signal.SIGTERM)),
            ("TERM to the script", self.run_tests, lambda run: os.kill(run.script, signal.SIGTERM)),
            ("TERM twice to the group", self.run_tests, term_twice),
            ("Ctrl+C", self.run_tests, lambda run: run.signal_group(signal.SIGINT)),
        ])
        out = self.assertKilledRunEndedByTheNext(self.run_tests, self.ctest_running)
        self.assertIn("100% tests passed", out)


class Demo(Stops):
    """scripts/demo.sh headless, stopped while the viewer runs."""

    NAME = "stopped-demo"

    def setUp(self):
        self.build = build_dir()
        self.folder = os.path.join(self.build, self.NAME)
        os.makedirs(self.folder, exist_ok=True)
        self.env = dict(os.environ, CI="1", PYTHONUNBUFFERED="1", QUORVANT_SKIP_BUILD="1")
        self.runs = 0

    def run_demo(self, until_done=False):
        self.runs += 1
        return self.start(["bash", "scripts/demo.sh", "--name", self.NAME], self.env,
                          os.path.join(self.folder, "run-%d.log" % self.runs), "QV_DEMO_OWNER", self.folder,
                          [os.path.join(self.build, "wine", self.NAME + "-")])

    @staticmethod
    def viewing(run):
        return "No usable display" in run.output() and "Quorvant.exe" in names(run.mine())

    @staticmethod
    def harness(run):
        return children(run.script)[0]

    def test_every_stop_leaves_nothing_and_a_killed_run_is_ended_by_the_next(self):
        self.assertStoppedRunsEnd(self.viewing, [
            ("TERM to the harness", self.run_demo, lambda run: os.kill(self.harness(run), signal.SIGTERM)),
            ("KILL of the harness", self.run_demo, lambda run: os.kill(self.harness(run), signal.SIGKILL)),
            ("Ctrl+C", self.run_demo, lambda run: run.signal_group(signal.SIGINT)),
        ])
        out = self.assertKilledRunEndedByTheNext(self.run_demo, self.viewing)
        self.assertIn("Viewer exit code: 1", out)
        self.assertIn('its text box: "Hello from Quorvant"', out)


class Launcher(Stops):
    """emulator/handheld.sh start, stopped while it waits for the service it started."""

    NAME = "stopped-launcher"

    def setUp(self):
        build = build_dir()
        self.state = handheld_state_file(build, self.NAME)
        os.makedirs(os.path.dirname(self.state), exist_ok=True)
        self.env = dict(os.environ, QUORVANT_BUILD=build, QUORVANT_RAPI_PORT="0",
                        QUORVANT_HANDHELD_STATE=self.state,
                        QUORVANT_HANDHELD_PREFIX=os.path.join(build, "wine", self.NAME))
        self.runs = 0

    def launcher(self, command, until_done=False):
        self.runs += 1
        run = self.start(["bash", "emulator/handheld.sh", command], self.env,
                         os.path.join(os.path.dirname(self.state), "run-%d.log" % self.runs),
                         "QV_HANDHELD_OWNER", self.state, [self.env["QUORVANT_HANDHELD_PREFIX"]])
        # The launcher's mark is its state file: it outlives the start by design.
        run.mark = "QV_HANDHELD_OWNER=" + os.path.realpath(self.state)
        return run

    def service_starting(self, run):
        try:
            with open(self.state) as f:
                return "RapiService.exe" in names(run.mine()) and "QV_HANDHELD_SERVICE_PID=\n" not in f.read()
        except OSError:
            return False

    def test_a_stopped_start_leaves_nothing_and_a_killed_one_is_ended_by_the_next(self):
        self.assertStoppedRunsEnd(self.service_starting,
                                  [("TERM twice to the group", lambda: self.launcher("start"), term_twice)])
        self.assertFalse(os.path.exists(self.state))

        killed = self.launcher("start")
        wait_until(lambda: self.service_starting(killed) or killed.proc.poll() is not None,
                   "the start to come as far as its stop", timeout=RUN_BOUND)
        killed.signal_group(signal.SIGKILL)
        killed.ended()
        self.assertTrue(killed.mine(), "a start killed with its group leaves Wine's own programs")

        started = self.launcher("start")
        self.assertEqual(started.ended(), 0, started.output())
        stopped = self.launcher("stop")
        self.assertEqual(stopped.ended(), 0, stopped.output())
        self.assertNothingLeft(stopped, "the launcher's stop")
        self.assertFalse(os.path.exists(self.state))


if __name__ == "__main__":
    unittest.main(verbosity=2)
