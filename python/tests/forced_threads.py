"""The threaded and distributed kernel searches, forced where one kernestim call would run.

``valdor.kernel_mode(workers=N)`` and ``valdor.distributed.kernel_mode`` compute every
density in threads or tasks only for bandwidths the library's bounded search does not
take; inside ``threads_forced()`` they do so for every sample, so that small samples
test that those paths select exactly as the single call."""

from unittest import mock

from valdor import _kernel_search


def threads_forced():
    return mock.patch.object(_kernel_search, "threads_pay", lambda bandwidth: True)
