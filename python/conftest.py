import importlib.util

# The doctests of the optional parts need their packages; the suite's own
# test files skip themselves.
collect_ignore = []
if not all(importlib.util.find_spec(name) for name in ("dask", "distributed", "pandas")):
    collect_ignore.append("valdor/distributed.py")
if importlib.util.find_spec("matplotlib") is None:
    collect_ignore.append("valdor/_plot.py")
if importlib.util.find_spec("scipy") is None:
    collect_ignore.append("valdor/_interval.py")
