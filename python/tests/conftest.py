import os

from hypothesis import settings

# No example database on disk, no deadline (shared CI machines are slow).
settings.register_profile("valdor", database=None, deadline=None)
settings.load_profile(os.environ.get("HYPOTHESIS_PROFILE", "valdor"))
