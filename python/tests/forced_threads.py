"""The distributed kernel mode, forced onto the cluster where it would compute here.

``valdor.distributed.kernel_mode`` sends its candidates' densities to the cluster only
for bandwidths the library's bounded search does not take or where they are much work;
inside ``threads_forced()`` it does so for every sample, so that small samples test that
the cluster's path selects exactly as the single call. (``valdor.kernel_mode(workers=N)``
takes its threads for every N > 1 and needs no forcing.)"""

from unittest import mock

from valdor import _kernel_search


def threads_forced():
    return mock.patch.object(_kernel_search, "threads_pay", lambda bandwidth: True)
