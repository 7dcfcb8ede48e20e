"""Stops by signal for a run of the harness: a TERM or HUP (a runner's time-out, a closed
terminal, a parent's stop) ends the run as Ctrl+C does, through its finally blocks, which end
what it started; while they work, further stops are ignored, so that they run to their end."""
import signal

STOPS = (signal.SIGTERM, signal.SIGHUP)


class Stopped(SystemExit):
    """Raised in the main thread by a stop signal; exits with the shell's code for it."""


def _raise_stopped(signum, frame):
    # Held from the first one on: a second could otherwise land in the finally block that
    # ends the run before that block has held them itself.
    hold_stops()
    raise Stopped(128 + signum)


def stop_on_signals():
    for sig in STOPS:
        signal.signal(sig, _raise_stopped)


def hold_stops():
    """Ignores every stop from now on. An ignored signal stays ignored in the programs started
    after it, so a TERM to the whole group does not cut off the launcher's stop either; each of
    those waits is bounded."""
    for sig in STOPS + (signal.SIGINT,):
        signal.signal(sig, signal.SIG_IGN)
