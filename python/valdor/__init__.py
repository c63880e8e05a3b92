"""valdor: mode estimation of a sample of doubles, exact to the last bit.

A numpy interface over the valdor shared library (loaded on first use: from
``$VALDOR_LIBRARY``, the copy that installing the package built beside it,
or the system's library search)::

    >>> import valdor
    >>> valdor.kernel_mode([1.0, 2.0, 2.5, 7.0], bandwidth=1.0)
    ModeResult(mode=2.0, bandwidth=1.0)

``valdor.mode_interval`` gives a bootstrap interval of a mode estimate.
``valdor.distributed`` runs the kernel mode, per-group modes and intervals on Dask.
"""

from ._api import (
    DegenerateDataWarning,
    ModeResult,
    WindowModeResult,
    Summary,
    bandwidth,
    kernel_density,
    kernel_mode,
    leans_right,
    mode,
    quantile,
    weighted_window_mode,
    window_mode,
)
from ._interval import ConfidenceInterval, ModeIntervalResult, mode_interval, mode_statistic
from ._library import library_path
from ._modes import ModesResult, modes
from ._posterior import posterior_modes
from ._summary import summary

__version__ = "1.0.0"

__all__ = [
    "ConfidenceInterval",
    "DegenerateDataWarning",
    "ModeIntervalResult",
    "ModeResult",
    "ModesResult",
    "Summary",
    "bandwidth",
    "kernel_density",
    "kernel_mode",
    "leans_right",
    "library_path",
    "mode",
    "mode_interval",
    "mode_statistic",
    "modes",
    "posterior_modes",
    "quantile",
    "summary",
    "weighted_window_mode",
    "window_mode",
    "WindowModeResult",
]
