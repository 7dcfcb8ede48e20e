"""Waiting for a condition, never for a fixed time: a loaded machine may take far longer than
an idle one, so every wait polls for what it needs and fails loudly, naming it, after a
generous time-out."""
import time

# Long enough for a machine with every core busy; a wait ends as soon as its condition holds.
DEFAULT_TIMEOUT = 60.0


class WaitTimeout(AssertionError):
    pass


def wait_until(predicate, what, timeout=DEFAULT_TIMEOUT, step=0.05):
    """Polls predicate() until it gives a true value, which it returns; raises WaitTimeout
    saying what it waited for (and what predicate gave last) once the time-out has passed."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise WaitTimeout("waited %.0f s for %s; last: %r" % (timeout, what, value))
        time.sleep(step)
