"""The public functions over the library's seven entries."""

import ctypes
import math
from dataclasses import dataclass
from typing import NamedTuple

import numpy as np

from ._input import (  # noqa: F401  (MAX_COUNT, sample, ... are used through _api elsewhere)
    MAX_COUNT,
    NAN_POLICIES,
    address_of,
    ascending,
    automatic,
    check_nan_policy,
    real_array,
    real_scalar,
    sample,
)
from . import _calls
from ._input import worker_count
from ._kernel_search import best_of, densities, densities_at, pick  # noqa: F401
from ._library import library


class ModeResult(NamedTuple):
    """A mode estimate and the bandwidth (kernel) or half-width (windows) it used.

    ``mode`` is NaN when the library gives no estimate (no window has a member).
    """

    mode: float
    bandwidth: float


def quantile(x, prob, *, nan_policy="propagate", assume_sorted=False):
    """Interpolated sample quantile: between the order statistics around
    ``prob * (n + 1)`` (plotting positions k / (n + 1)).

    ``prob`` is a number or an array-like of numbers in [0, 1]; the result has
    its shape (a float for a number). Positions below the first or beyond the
    last value give that value. ``x`` is sorted (a copy) unless
    ``assume_sorted=True`` promises that it already ascends.

    >>> import valdor
    >>> valdor.quantile([3.0, 1.0, 2.0], 0.5)
    2.0
    >>> valdor.quantile([1.0, 2.0, 3.0, 4.0], [0.25, 0.75]).tolist()
    [1.25, 3.75]
    """
    arr = ascending(sample(x, nan_policy), assume_sorted)
    probs = np.asarray(prob)
    if probs.dtype.kind not in "biuf":
        raise TypeError(f"prob must be real numbers, not {probs.dtype}")
    probs = probs.astype(np.float64)
    if not np.all((probs >= 0.0) & (probs <= 1.0)):
        raise ValueError("prob must lie in [0, 1]")
    lib, pointer = library(), address_of(arr)
    result = np.array([lib.quantile(pointer, arr.size, p) for p in probs.flat],
                      dtype=np.float64).reshape(probs.shape)
    return float(result) if result.ndim == 0 else result


def bandwidth(x, *, nan_policy="propagate", assume_sorted=False):
    """Rule-of-thumb Gaussian kernel bandwidth,
    ``0.51 / n**0.2 * min(sd, IQR / 1.349)``, the one ``kernel_mode`` chooses.

    ``x`` is sorted (a copy) unless ``assume_sorted=True``. Fewer than 3 values
    take the quartiles at the sample's ends.

    >>> import valdor
    >>> valdor.bandwidth([0.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 100.0])  # equal quartiles
    0.0
    """
    arr = ascending(sample(x, nan_policy), assume_sorted)
    return library().smoothPar(address_of(arr), arr.size)


def kernel_density(x, bandwidth, *, nan_policy="propagate", workers=1):
    """Gaussian kernel density estimate of the sample, evaluated at every sample value.

    Returns a float64 array with one density per element of ``x``, in the order
    given. With ``nan_policy='omit'`` the densities are those of the sample
    without its NaNs, and the positions of the NaNs hold NaN. ``workers``
    threads share the work (-1: one per CPU); the result does not depend on it.

    >>> import valdor
    >>> d = valdor.kernel_density([0.0, 1.0, 2.0], 1.0)
    >>> d.round(5).tolist()
    [0.23163, 0.29429, 0.23163]
    """
    workers = worker_count(workers)
    h = real_scalar(bandwidth, "bandwidth")
    check_nan_policy(nan_policy)
    full = real_array(x)
    arr = sample(full, nan_policy)
    dens = densities_at(arr, h, np.arange(arr.size), workers)
    if arr.size == full.size:
        return dens
    out = np.full(full.size, np.nan)
    out[~np.isnan(full)] = dens
    return out


def kernel_mode(x, bandwidth=None, *, nan_policy="propagate", assume_sorted=False, workers=1):
    """The sample value of largest Gaussian kernel density (the first of equals).

    ``bandwidth=None`` (or 0) chooses the rule-of-thumb bandwidth of a sorted
    copy of ``x`` (no copy with ``assume_sorted=True``); a given bandwidth is used
    as it is, on ``x`` in the order given. Returns ``ModeResult(mode,
    bandwidth)``, the bandwidth being the one used. A NaN density never wins,
    so a NaN in the sample or a NaN bandwidth gives the first value.

    ``workers=N`` evaluates the densities in N threads (-1: one per CPU) and
    selects exactly as the single call does: the result is the same to the
    last bit.

    >>> import valdor
    >>> valdor.kernel_mode([1.0, 2.0, 2.5, 7.0], bandwidth=1.0)
    ModeResult(mode=2.0, bandwidth=1.0)
    """
    workers = worker_count(workers)
    h = automatic(bandwidth, "bandwidth")
    arr = sample(x, nan_policy)
    if h == 0.0:
        arr = ascending(arr, assume_sorted)
    lib, pointer = library(), address_of(arr)
    if workers == 1:
        count, h_io, mode = ctypes.c_int(arr.size), ctypes.c_double(h), ctypes.c_double(math.nan)
        _calls.call(lib.kernestim, pointer, ctypes.byref(count), ctypes.byref(h_io),
                    ctypes.byref(mode))
        return ModeResult(mode.value, h_io.value)
    if h == 0.0:
        h = lib.smoothPar(pointer, arr.size)  # what kernestim chooses
    dens = densities_at(arr, h, np.arange(arr.size), workers)
    index = pick(dens[0], [best_of(dens, 0)])
    return ModeResult(float(arr[index]), h)


def _window(entry, x, width, nan_policy, assume_sorted):
    w = automatic(width, "width")
    arr = sample(x, nan_policy)
    if w == 0.0:
        arr = ascending(arr, assume_sorted)
    count, w_io, mode = ctypes.c_int(arr.size), ctypes.c_double(w), ctypes.c_double(math.nan)
    _calls.call(entry, address_of(arr), ctypes.byref(count), ctypes.byref(w_io),
                ctypes.byref(mode))
    return ModeResult(mode.value, w_io.value)


def window_mode(x, width=None, *, nan_policy="propagate", assume_sorted=False):
    """The mean of the most populated window of full width ``width`` placed around each
    value in turn; equally populated windows go to the mean nearest the sample mean
    (strictly smaller sum of squared deviations), else the first.

    ``width=None`` (or 0) uses ``(q(0.975) - q(0.025)) / sqrt(n)`` of a sorted copy
    (exact from 39 values on). Returns ``ModeResult(mode, bandwidth)`` where
    ``bandwidth`` is the half-width used, and ``mode`` NaN when no window has a
    member (a negative or NaN width).

    >>> import valdor
    >>> valdor.window_mode([1.0, 2.0, 2.5, 3.0, 7.0], width=1.0)
    ModeResult(mode=2.5, bandwidth=0.5)
    """
    return _window(library().histestim, x, width, nan_policy, assume_sorted)


def weighted_window_mode(x, width=None, *, nan_policy="propagate", assume_sorted=False):
    """Over the windows of ``window_mode``, a mean weighted by ``1 - d / S`` (d a member's
    squared distance from the centre, S their sum); equally populated windows go to
    the tightest one (smallest S), else the first.

    A winning window whose members all equal its centre has S = 0 and gives a NaN
    mode: that is the estimate, not an error. Returns ``ModeResult(mode,
    bandwidth)`` with the half-width used, ``mode`` NaN also when no window has a
    member.

    >>> import valdor
    >>> valdor.weighted_window_mode([1.0, 2.0, 3.0, 10.0, 10.5, 11.0], width=2.0)
    ModeResult(mode=10.5, bandwidth=1.0)
    """
    return _window(library().distestim, x, width, nan_policy, assume_sorted)


def leans_right(x, *, nan_policy="propagate"):
    """Whether the sum of cubed deviations from the sample mean is positive (False also
    when it is NaN, for a sample with a NaN or an infinity).

    >>> import valdor
    >>> valdor.leans_right([1.0, 2.0, 10.0]), valdor.leans_right([1.0, 9.0, 10.0])
    (True, False)
    """
    arr = sample(x, nan_policy)
    count, positive = ctypes.c_int(arr.size), ctypes.c_int(0)
    library().skewcheck(address_of(arr), ctypes.byref(count), ctypes.byref(positive))
    return positive.value == 1


@dataclass(frozen=True)
class Summary:
    """The one-screen summary of a sample; ``str()`` gives the text, ``as_dict()`` a dict."""

    count: int
    missing: int
    min: float
    max: float
    q1: float
    median: float
    q3: float
    q025: float
    q975: float
    bandwidth_rule: float
    kernel_mode: float
    kernel_bandwidth: float
    window_mode: float
    window_half_width: float
    weighted_mode: float
    weighted_half_width: float
    leans_right: bool

    def as_dict(self):
        return dict(self.__dict__)

    def to_text(self, name=None):
        g = lambda v: format(v, ".10g")  # noqa: E731
        lines = [] if name is None else [f"sample          {name}"]
        lines.append(f"count           {self.count}")
        if self.missing:
            lines.append(f"missing         {self.missing}")
        lines += [
            f"min / max       {g(self.min)} / {g(self.max)}",
            f"quartiles       {g(self.q1)}  {g(self.median)}  {g(self.q3)}",
            f"2.5% / 97.5%    {g(self.q025)} / {g(self.q975)}",
            f"bandwidth rule  {g(self.bandwidth_rule)}",
            f"kernel mode     {g(self.kernel_mode)}   (bandwidth {g(self.kernel_bandwidth)})",
            f"window mode     {g(self.window_mode)}   (half-width {g(self.window_half_width)})",
            f"weighted mode   {g(self.weighted_mode)}   (half-width {g(self.weighted_half_width)})",
            f"leans right     {'yes' if self.leans_right else 'no'}",
        ]
        return "\n".join(lines)

    def __str__(self):
        return self.to_text()


def summary(x, *, nan_policy="propagate", workers=1):
    """Quartiles, the 2.5 % and 97.5 % quantiles, the bandwidth rule, the three mode
    estimates with their automatic bandwidth or half-width, and the skewness sign,
    all of a sorted copy of ``x``. ``missing`` counts the NaNs that
    ``nan_policy='omit'`` left out; ``workers`` is passed to ``kernel_mode``.

    >>> import valdor
    >>> s = valdor.summary([1.0, 2.0, 2.0, 3.0, 9.0])
    >>> s.count, s.median, s.kernel_mode, s.leans_right
    (5, 2.0, 2.0, True)
    """
    check_nan_policy(nan_policy)
    full = real_array(x)
    arr = np.sort(sample(full, nan_policy), kind="stable")
    q1, median, q3, q025, q975 = quantile(arr, [0.25, 0.5, 0.75, 0.025, 0.975],
                                          assume_sorted=True).tolist()
    kernel = kernel_mode(arr, assume_sorted=True, workers=workers)
    window = window_mode(arr, assume_sorted=True)
    weighted = weighted_window_mode(arr, assume_sorted=True)
    return Summary(
        count=int(arr.size), missing=int(full.size - arr.size),
        min=float(arr[0]), max=float(arr[-1]),
        q1=q1, median=median, q3=q3, q025=q025, q975=q975,
        bandwidth_rule=bandwidth(arr, assume_sorted=True),
        kernel_mode=kernel.mode, kernel_bandwidth=kernel.bandwidth,
        window_mode=window.mode, window_half_width=window.bandwidth,
        weighted_mode=weighted.mode, weighted_half_width=weighted.bandwidth,
        leans_right=leans_right(arr),
    )
