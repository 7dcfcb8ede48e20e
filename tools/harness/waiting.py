"""Waiting for a condition, never for a fixed time: a loaded machine may take far longer than
an idle one, so every wait polls for what it needs and fails loudly, naming it, after a
generous time-out. A wait also ends, at once, when what it waits for can no longer come: a
peer that exited or a stream that broke says so through a check of its own (gone), and a
session registers checks that every wait made meanwhile looks at (watch)."""
import threading
import time

# Long enough for a machine with every core busy; a wait ends as soon as its condition holds.
DEFAULT_TIMEOUT = 60.0

_watches = []
_watches_lock = threading.Lock()


class WaitTimeout(AssertionError):
    pass


def watch(gone):
    """Until unwatch(gone), every wait_until also gives up as soon as gone() gives a reason."""
    with _watches_lock:
        _watches.append(gone)


def unwatch(gone):
    with _watches_lock:
        if gone in _watches:
            _watches.remove(gone)


def hopeless(gone=None):
    """The first reason, from gone or a registered watch, why nothing awaited can come now."""
    with _watches_lock:
        checks = ([gone] if gone else []) + list(_watches)
    for check in checks:
        reason = check()
        if reason:
            return reason
    return None


def wait_until(predicate, what, timeout=DEFAULT_TIMEOUT, step=0.05, gone=None):
    """Polls predicate() until it gives a true value, which it returns; raises WaitTimeout
    saying what it waited for (and what predicate gave last) once the time-out has passed, or
    once gone() or a registered watch gives a reason why it can no longer come."""
    start = time.monotonic()
    deadline = start + timeout
    while True:
        value = predicate()
        if value:
            return value
        reason = hopeless(gone)
        if reason:
            raise WaitTimeout("gave up waiting for %s after %.1f s: %s; last: %r"
                              % (what, time.monotonic() - start, reason, value))
        if time.monotonic() >= deadline:
            raise WaitTimeout("waited %.0f s for %s; last: %r" % (timeout, what, value))
        time.sleep(step)
