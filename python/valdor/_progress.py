"""The command line's progress display on standard error.

It draws only on a terminal, and only once the work has run for DELAY
seconds: short work and piped output show nothing. Sliced work draws a bar
(``advance``); a single library call, whose progress cannot be known, draws a
spinner with the elapsed time (``tick``). ``close`` erases what was drawn.
"""

import time

DELAY = 1.0  # seconds of work before anything is drawn
REDRAW = 0.1  # seconds between two drawings
WIDTH = 30  # characters of the bar
SPINNER = "|/-\\"


def _is_terminal(stream):
    try:
        return stream.isatty()
    except (AttributeError, ValueError):  # no isatty, or a closed stream
        return False


class Progress:
    def __init__(self, stream, label, clock=time.monotonic):
        self.stream, self.label, self.clock = stream, label, clock
        self.enabled = _is_terminal(stream)
        self.started = clock()
        self.drawn_at = None
        self.width = 0
        self.turns = 0

    def _draw(self, text):
        now = self.clock()
        if not self.enabled or now - self.started < DELAY:
            return
        if self.drawn_at is not None and now - self.drawn_at < REDRAW:
            return
        self.drawn_at = now
        line = f"{self.label}: {text} {now - self.started:5.1f} s"
        self.stream.write("\r" + line.ljust(self.width))
        self.stream.flush()
        self.width = len(line)

    def tick(self):
        self.turns += 1
        self._draw(SPINNER[self.turns % len(SPINNER)])

    def advance(self, done, total):
        filled = WIDTH * done // max(total, 1)
        self._draw(f"[{'#' * filled}{'-' * (WIDTH - filled)}] {100 * done // max(total, 1):3d}%")

    def close(self):
        if self.width:
            self.stream.write("\r" + " " * self.width + "\r")
            self.stream.flush()
            self.width = 0
