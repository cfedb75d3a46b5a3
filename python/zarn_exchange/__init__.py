"""Plans point-to-point transfers over the exchange of the Zarn tile processor.

A request "send `count` 32-bit words from logical tile A to logical tile B"
becomes a Plan: two rows of nine instruction words, one for the sending tile
and one for the receiving tile, with delays set from where the two tiles sit.
This package is the C++ library zarn_exchange: the same rules, the same
errors, and bulk planning into numpy arrays.

    >>> import zarn_exchange as zx
    >>> topology = zx.Topology.k410()
    >>> plan = topology.point_to_point(0, 1, 53)
    >>> hex(plan.sender[1])
    '0x40a0008b'

Refusals raise ExchangeError (a ValueError) with the variant's index, name and
payload; Topology.plan_many plans whole arrays of requests without the GIL.
Its errors array holds -1 where planned, else the refusal's index; ERROR_NAMES
names both, as its last entry is 'planned' (ERROR_NAMES[-1], and so
np.array(ERROR_NAMES)[errors], names no variant for -1).
Each plan offers a DEBUG record to the logger "zarn_exchange" when that logger
is enabled for DEBUG.

The stubs hold to the module with mypy's stubtest and the allowlist installed
beside them: python3 -m mypy.stubtest zarn_exchange --allowlist
PACKAGE/stubtest_allowlist.txt, PACKAGE the folder of zarn_exchange.__file__.
"""

import importlib.util

# The source tree's package has no extension module until one is built; without
# this, Python from the folder python/ reports a circular import.
if importlib.util.find_spec(__name__ + "._zarn_exchange") is None:
    raise ImportError(
        f"{__name__} in {__path__[0]} has no extension module _zarn_exchange: it is the source "
        "tree's package, not built. Run Python from another folder, with the package installed "
        "(pip install .) or a build's python folder (BUILD/python) on PYTHONPATH.",
        name=__name__, path=__file__)

from . import _zarn_exchange
from ._zarn_exchange import *  # noqa: F401,F403 (the public names are the module's)
from ._zarn_exchange import __version__ as __version__  # exported, also for mypy --strict
from ._zarn_exchange import _logging_sink_installed  # noqa: F401

# An int has no docstring: the constants are described in a section of the
# module's docstring, which the package's shows too.
__doc__ = (__doc__ or "") + "\n" + _zarn_exchange._CONSTANTS_DOC

# The classes are the package's own: shown and pickled as zarn_exchange.X.
# (No __all__: `from zarn_exchange import *` takes the module's public names,
# which the star import above brought here, and mypy reads them from the stubs.)
for _value in vars(_zarn_exchange).values():
    if isinstance(_value, type):
        _value.__module__ = __name__
del _value
