"""Long library calls that Ctrl-C can stop.

Python delivers KeyboardInterrupt to the main thread only between bytecodes,
so a main thread that sits inside a library call (or a join without timeout
of a thread pool) cannot be interrupted until that call returns, which can take
minutes on a large flat sample (evenly spaced values), whose kernel mode
computes nearly every density because the library's bounds rule out few.
Here the work runs on daemon threads and the main thread waits in short
timed waits, where the signal is delivered at once.

A running C call cannot be stopped. On Ctrl-C the main thread raises
KeyboardInterrupt at once; a single call keeps running in its daemon thread
until it returns, and sliced work stops after the slice each thread is in.
Daemon threads never keep the process alive, so a program that ends on the
interrupt (as the command line does) leaves no thread behind; the threads of
single calls wait, idle, for the next call.

Progress: ``observing(observer)`` makes the calls of this context report to
``observer`` (``observer.tick()`` while one call runs, ``observer.advance(done,
total)`` as slices finish); without an observer nothing is reported.
"""

import contextlib
import contextvars
import os
import queue
import threading

# How long the main thread waits between chances to take a signal and to
# report progress.
POLL_SECONDS = 0.05

# A slice of density work is about this many kernel terms (some tens of
# milliseconds), so that threads stop within a fraction of a second of an
# interrupt and progress moves smoothly.
SLICE_TERMS = 4_000_000

_observer = contextvars.ContextVar("valdor_progress_observer", default=None)


@contextlib.contextmanager
def observing(observer):
    """Reports the progress of the calls made in this block to ``observer``."""
    token = _observer.set(observer)
    try:
        yield observer
    finally:
        _observer.reset(token)


def cpu_count():
    """The CPUs this process may run on."""
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def _on_main_thread():
    return threading.current_thread() is threading.main_thread()


def _wait(threads, report):
    """Timed joins until every thread has ended; a signal is taken between them."""
    for thread in threads:
        while thread.is_alive():
            thread.join(POLL_SECONDS)
            report()


class _CallServers:
    """Daemon threads that make the calls of ``call`` one at a time and then wait for
    the next. A thread kept for the next call keeps its memory arena: a 10^6-value
    kernel search in a new thread each time faults in some 60 MB of fresh pages (about
    a tenth of the call), in a kept thread a fifth of that. A call finds an idle
    thread or starts one, so a call left running by an interrupt never delays the
    next. A forked child starts with none (the parent's threads are not in it)."""

    def __init__(self):
        self._lock = threading.Lock()
        self._idle = []  # the inboxes of the threads waiting for a call
        os.register_at_fork(after_in_child=self._forget)

    def _forget(self):
        self._lock = threading.Lock()
        self._idle = []

    def _serve(self, inbox):
        while True:
            run, done = inbox.get()
            run()
            with self._lock:  # idle again before the caller wakes, so it finds this thread
                self._idle.append(inbox)
            done.set()

    def submit(self, run):
        """Runs ``run()`` on an idle thread; the event set once it has returned."""
        with self._lock:
            inbox = self._idle.pop() if self._idle else None
        if inbox is None:
            inbox = queue.SimpleQueue()
            threading.Thread(target=self._serve, args=(inbox,), name="valdor-call", daemon=True).start()
        done = threading.Event()
        inbox.put((run, done))
        return done


_servers = _CallServers()


def call(function, *args):
    """``function(*args)`` on a daemon thread, the calling main thread waiting
    interruptibly. Off the main thread (where no signal is delivered anyway)
    the call is made directly."""
    if not _on_main_thread():
        return function(*args)
    outcome = {}

    def run():
        try:
            outcome["value"] = function(*args)
        except BaseException as error:  # noqa: B902 - re-raised on the caller's thread
            outcome["error"] = error

    done = _servers.submit(run)
    observer = _observer.get()
    report = observer.tick if observer is not None else (lambda: None)
    while not done.wait(POLL_SECONDS):
        report()
    if "error" in outcome:
        raise outcome["error"]
    return outcome["value"]


def _run_on_threads(run, threads, pool_size, name, stop, report):
    """``run()`` on the calling thread when at most one thread is asked for off the
    main thread; else on ``pool_size`` daemon threads named ``name-i``, waited for
    with ``report()`` between joins. On KeyboardInterrupt (or any error) in the wait
    ``stop`` is set, and the threads end after the piece of work each one is in."""
    if threads <= 1 and not _on_main_thread():
        run()
        return
    pool = [threading.Thread(target=run, name=f"{name}-{i}", daemon=True) for i in range(pool_size)]
    for thread in pool:
        thread.start()
    try:
        _wait(pool, report)
    except BaseException:
        stop.set()
        raise


def slice_length(terms_per_item):
    """Items per slice when each item costs ``terms_per_item`` kernel terms."""
    return max(1, SLICE_TERMS // max(1, terms_per_item))


def sliced(work, count, length, threads):
    """``[work(start, stop) for each slice]`` of ``range(count)`` cut into slices of
    ``length``, in slice order, computed by ``threads`` daemon threads that take
    the next slice as they finish one. On KeyboardInterrupt in the waiting main
    thread (or an error in a slice) the threads take no further slice."""
    starts = range(0, count, length)
    results = [None] * len(starts)
    lock = threading.Lock()
    stop = threading.Event()
    state = {"next": 0, "done": 0, "error": None}

    def take():
        with lock:
            if stop.is_set() or state["next"] >= len(starts):
                return None
            index = state["next"]
            state["next"] += 1
            return index

    def run():
        while (index := take()) is not None:
            start = starts[index]
            try:
                results[index] = work(start, min(start + length, count))
            except BaseException as error:  # noqa: B902 - re-raised on the caller's thread
                with lock:
                    state["error"] = state["error"] or error
                stop.set()
                return
            with lock:
                state["done"] += 1

    observer = _observer.get()

    def report():
        if observer is not None:
            observer.advance(state["done"], len(starts))

    _run_on_threads(run, threads, max(1, min(threads, len(starts))), "valdor-slices", stop, report)
    if state["error"] is not None:
        raise state["error"]
    return results


def repeated(step, threads, progress=lambda: (0, 0)):
    """``step()`` called again and again on each of ``threads`` daemon threads, each
    thread stopping once its call returns False; the steps share their work among
    themselves (a cursor in the library). On KeyboardInterrupt in the waiting main
    thread (or an error in a step) no thread starts another step. ``progress()`` gives
    (done, total) for the observer."""
    stop = threading.Event()
    errors = []

    def run():
        try:
            while not stop.is_set() and step():
                pass
        except BaseException as error:  # noqa: B902 - re-raised on the caller's thread
            errors.append(error)
            stop.set()

    observer = _observer.get()

    def report():
        if observer is not None:
            observer.advance(*progress())

    _run_on_threads(run, threads, max(1, threads), "valdor-turns", stop, report)
    if errors:
        raise errors[0]
