"""Long work: Ctrl-C stops it at once, and the command line shows its progress on a terminal."""

import io
import os
import pathlib
import select
import signal
import subprocess
import sys
import threading
import time

import pytest

import valdor
from valdor import _progress

PACKAGE_ROOT = pathlib.Path(valdor.__file__).resolve().parents[1]
# Generous: the interrupted process needs milliseconds; a loaded CI machine may be slow.
PROMPTLY = 2.0


class Terminal(io.StringIO):
    def __init__(self, is_terminal):
        super().__init__()
        self.is_terminal = is_terminal

    def isatty(self):
        return self.is_terminal


@pytest.mark.parametrize("is_terminal, seconds, drawn", [
    (True, 0.5, False),   # short work shows nothing
    (True, 1.5, True),
    (False, 30.0, False),  # nothing in a pipe or a file
])
def test_progress_is_drawn_only_on_a_terminal_after_a_second(is_terminal, seconds, drawn):
    now = [0.0]
    stream = Terminal(is_terminal)
    progress = _progress.Progress(stream, "valdor: x.txt", clock=lambda: now[0])
    now[0] = seconds
    progress.advance(1, 4)
    shown = stream.getvalue()
    assert shown.startswith("\rvaldor: x.txt: [#######-") if drawn else shown == ""
    progress.close()
    erased = "\r" + " " * (len(shown) - 1) + "\r"
    assert stream.getvalue() == (shown + erased if drawn else "")  # the line is erased at the end


def _child_env():
    return dict(os.environ, PYTHONPATH=str(PACKAGE_ROOT))


def _default_sigint():
    # A test run in the background may inherit an ignored SIGINT; the child must not.
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def _interrupt(child, ready):
    """Sends SIGINT once ``ready()`` is true; returns the seconds until the child ended."""
    deadline = time.monotonic() + 120
    while not ready():
        assert child.poll() is None and time.monotonic() < deadline, "the child did not start"
    started = time.monotonic()
    child.send_signal(signal.SIGINT)
    try:
        child.wait(timeout=60)
    finally:
        child.kill()
    return time.monotonic() - started


@pytest.mark.parametrize("lines, options", [
    (map(str, range(10_000_000)), []),
    # The weighted search of 10^6 evenly spaced values is a call of about an hour.
    (["x,w"] + [f"{k},1" for k in range(1_000_000)], ["--column", "x", "--weights", "w"]),
], ids=["plain", "weighted"])
def test_ctrl_c_stops_a_long_summary(tmp_path, lines, options):
    """The kernel mode of 10^7 evenly spaced values (densities equal but for rounding, so that
    the kernel search can rule out almost none) is one library call of hours; the command line,
    whose standard error is a terminal, draws its spinner, and SIGINT ends it with status 130."""
    sample = tmp_path / "large.txt"
    sample.write_text("\n".join(lines) + "\n")
    try:
        leader, follower = os.openpty()
    except OSError as error:  # a container without pseudo-terminals
        pytest.skip(f"no pseudo-terminal: {error}")
    child = subprocess.Popen([sys.executable, "-m", "valdor", "summary", *options, str(sample)],
                             stdout=subprocess.PIPE, stderr=follower, env=_child_env(),
                             preexec_fn=_default_sigint)
    os.close(follower)
    shown = bytearray()

    def drawing():
        if select.select([leader], [], [], 0.1)[0]:
            shown.extend(os.read(leader, 4096))
        return b"\r" in shown

    try:
        seconds = _interrupt(child, drawing)
    finally:
        os.close(leader)
    assert shown.startswith(f"\rvaldor: {sample}: ".encode())
    assert child.returncode == 130 and child.stdout.read() == b""
    assert seconds < PROMPTLY


def test_ctrl_c_stops_the_threads_of_the_kernel_search():
    """With workers=2 and a bandwidth the library's bounded search does not take, the
    densities are computed in short slices: after Ctrl-C in the main thread the threads
    take no further slice and end within a fraction of a second. (The thread that made
    the candidates' call stays, idle, for the next call.)"""
    script = (
        "import sys, threading, time\n"
        "import numpy as np, valdor\n"
        "x = np.random.default_rng(1).normal(size=1_000_000)\n"
        "print('started', flush=True)\n"
        "try:\n"
        "    valdor.kernel_mode(x, 2.0 ** -600, workers=2)\n"
        "except KeyboardInterrupt:\n"
        "    interrupted = time.monotonic()\n"
        "    while any(t.name.startswith('valdor-slices') for t in threading.enumerate()):\n"
        "        time.sleep(0.01)\n"
        "    print(f'stopped {time.monotonic() - interrupted:.3f}', flush=True)\n")
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE,
                             env=_child_env(), preexec_fn=_default_sigint)
    assert child.stdout.readline() == b"started\n"
    time.sleep(0.5)  # into the densities
    seconds = _interrupt(child, lambda: True)
    last = child.stdout.read().decode()
    assert child.returncode == 0 and last.startswith("stopped ")
    assert seconds < PROMPTLY and float(last.split()[1]) < PROMPTLY


def test_workers_beyond_the_cpus_are_capped():
    from valdor import _calls, _input
    assert _input.worker_count(10**6) == _input.worker_count(-1) == _calls.cpu_count()
    assert valdor.kernel_mode([1.0, 2.0, 2.0, 5.0], 1.0, workers=10**6) == \
        valdor.kernel_mode([1.0, 2.0, 2.0, 5.0], 1.0)


def test_single_calls_share_a_thread_that_a_call_left_running_never_holds_up():
    from valdor import _calls
    first = _calls.call(threading.get_ident)
    assert _calls.call(threading.get_ident) == first != threading.get_ident()
    # A call still running, as one left behind by Ctrl-C: the next takes another thread.
    release = threading.Event()
    running = _calls._servers.submit(release.wait)
    try:
        assert _calls.call(threading.get_ident) != first
    finally:
        release.set()
    assert running.wait(10)
    with pytest.raises(ZeroDivisionError):  # an error comes back to the caller
        _calls.call(lambda: 1 / 0)


@pytest.mark.skipif(not hasattr(os, "fork"), reason="no fork here")
def test_a_forked_child_makes_its_own_call_threads():
    from valdor import _calls
    _calls.call(threading.get_ident)  # a thread in the parent, idle
    pid = os.fork()
    if pid == 0:  # the child: the parent's idle thread is not here
        code = 2
        try:
            code = 0 if _calls.call(lambda: 42) == 42 else 1
        finally:
            os._exit(code)
    deadline = time.monotonic() + 30
    while (done := os.waitpid(pid, os.WNOHANG))[0] == 0 and time.monotonic() < deadline:
        time.sleep(0.01)
    if done[0] == 0:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    assert done[0] == pid and os.waitstatus_to_exitcode(done[1]) == 0
