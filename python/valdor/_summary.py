"""``valdor.summary``: the summary of a sample, weighted or bounded or neither."""

from . import _api, _weighted_summary


def summary(x, *, bandwidth=None, nan_policy="propagate", workers=1, weights=None, bounds=None):
    """Quartiles (type 6: ``q1``, ``median``, ``q3``), the 2.5 % and 97.5 % quantiles, the
    library's bandwidth rule, the three mode estimates with their automatic bandwidth or
    half-width, and the skewness sign, all of a sorted copy of ``x``. ``bandwidth`` (a
    number or a named rule, see ``kernel_mode``) is the kernel mode's, the library's rule by
    default. ``missing`` counts the NaNs that ``nan_policy='omit'`` left out and the masked
    elements of a masked array; ``workers`` is passed to ``kernel_mode``. Under
    ``nan_policy='propagate'`` a sample holding NaN gives NaN estimates and
    ``leans_right=None``. An estimate that the data leave undefined is NaN, its reason in
    ``reasons`` and in the text ("undefined (...)"), and each cause's warning comes once.

    >>> import valdor
    >>> s = valdor.summary([1.0, 2.0, 2.0, 3.0, 9.0])
    >>> s.count, s.median, s.kernel_mode, s.leans_right
    (5, 2.0, 2.0, True)
    >>> s.reasons["window_mode"]
    'the automatic width needs at least 39 values'

    ``weights`` (one finite weight >= 0 per value, as ``kernel_mode`` takes them) and ``bounds``
    (a pair, either None for no bound) give the summary of that weighted or bounded sample:
    the library's rule is its weighted form, the kernel mode the weighted, bounded one, the
    window modes the weighted ones (they take no bounds: their means of values lie inside
    them); ``count``, ``min``, ``max`` and the reasons are those of the values of positive
    weight. What has no weighted or bounded form is not computed, and ``unavailable`` says
    why: with weights the quantiles and ``leans_right``; the list of every mode takes both, up to
    30,000 values of positive weight (on a flat sample its weighted report sums a full density at each value).
    """
    if weights is not None or bounds is not None:
        return _weighted_summary.summary(x, bandwidth=bandwidth, nan_policy=nan_policy,
                                         workers=workers, weights=weights, bounds=bounds)
    return _api.plain_summary(x, bandwidth=bandwidth, nan_policy=nan_policy, workers=workers)
