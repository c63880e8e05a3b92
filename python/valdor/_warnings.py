"""How the package warns: at the caller's line, and once per cause where one call makes several.

Every warning of the package is issued by ``warn``, which points it at the first frame outside the
package, whatever the depth of the call inside it (``valdor.mode`` calls ``kernel_mode``, which
calls the checks): the line a user wrote is the one a warning names. ``collected()`` lets a function
that makes several calls (``summary``) gather their warnings and issue each cause once, itself.
"""

import contextlib
import contextvars
import os
import sys
import warnings

_PACKAGE = os.path.dirname(os.path.abspath(__file__)) + os.sep

_collector = contextvars.ContextVar("valdor_warning_collector", default=None)


class DegenerateDataWarning(RuntimeWarning):
    """The data make a result undefined or meaningless: equal quartiles for the automatic
    bandwidth, too few values for the automatic width, infinite values. The message names the
    cause and what to do. A subclass of ``RuntimeWarning``, as scipy's warning of that name."""


def _outside_package():
    """The stack level of the first frame outside this package (1: the caller of warn)."""
    frame, level = sys._getframe(1), 1
    while frame is not None and os.path.abspath(frame.f_code.co_filename).startswith(_PACKAGE):
        frame, level = frame.f_back, level + 1
    return level


def warn(function, message, category=RuntimeWarning, cause=None):
    """Issues ``valdor.<function>: <message>`` as ``category`` at the caller's line, or hands it
    to the collector of the enclosing ``collected()`` block. ``cause`` (default: the message)
    is what makes two warnings the same for ``collected()``."""
    text = f"valdor.{function}: {message}"
    collector = _collector.get()
    if collector is not None:
        collector.setdefault(cause or text, (text, category))
        return
    warnings.warn(text, category, stacklevel=_outside_package())


@contextlib.contextmanager
def collected():
    """The warnings of the calls in this block, one per cause in order of first appearance, as a
    dict of cause -> (text, category); ``issue()`` them afterwards."""
    found = {}
    token = _collector.set(found)
    try:
        yield found
    finally:
        _collector.reset(token)


def issue(found):
    """Issues the warnings a ``collected()`` block gathered, at the caller's line."""
    for text, category in found.values():
        collector = _collector.get()
        if collector is not None:
            collector.setdefault(text, (text, category))
        else:
            warnings.warn(text, category, stacklevel=_outside_package())
