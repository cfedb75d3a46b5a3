"""Arguments outside their C++ type raise; they never wrap around."""

import re

import numpy as np
import pytest

import zarn_exchange as zx

K410 = zx.Topology.k410()

CALLS = {
    "point_to_point": lambda a: K410.point_to_point(a, 1, 53),
    "point_to_point_count": lambda a: K410.point_to_point(0, 1, a),
    "explain": lambda a: str(K410.explain(0, a, 53).error),
    "physical": K410.physical,
    "logical": K410.logical,
    "k410_logical_to_physical": zx.k410_logical_to_physical,
    "delay": zx.delay,
    "send_off": lambda a: zx.send_off(0, 1, a),
    "time_to_mux": lambda a: zx.time_to_mux(0, a),
    "decode_word": zx.decode_word,
    "table": lambda a: zx.Topology([0, a]),
}
# The largest value of each call's argument.
MAXIMUM = {"point_to_point_count": 2**32 - 1, "delay": 2**32 - 1, "send_off": 2**32 - 1,
           "time_to_mux": 2**32 - 1, "decode_word": 2**32 - 1}


@pytest.mark.parametrize("name", CALLS)
@pytest.mark.parametrize("beyond, error", [
    (lambda maximum: -1, OverflowError),
    (lambda maximum: maximum + 1, OverflowError),
    (lambda maximum: 2**64, OverflowError),
    (lambda maximum: np.int64(maximum + 1), OverflowError),
    (lambda maximum: 1.0, TypeError),
    (lambda maximum: "1", TypeError),
    (lambda maximum: None, TypeError),
], ids=["negative", "one_past", "beyond_64_bits", "numpy_one_past", "float", "string", "none"])
def test_refused(name, beyond, error):
    with pytest.raises(error):
        CALLS[name](beyond(MAXIMUM.get(name, 2**16 - 1)))


@pytest.mark.parametrize("name", CALLS)
def test_largest_value_taken_as_is(name):
    """The maximum passes, as a Python int and as a numpy integer, and is not wrapped."""
    maximum = MAXIMUM.get(name, 2**16 - 1)
    results = []
    for value in (maximum, np.uint64(maximum)):
        try:
            results.append(CALLS[name](value))
        except zx.ExchangeError as refused:
            results.append(str(refused))
    assert results[0] == results[1]


def test_values_keep_their_width():
    assert zx.k410_logical_to_physical(65535) == 3810
    assert zx.delay(2**32 - 1) == 0x40A7FFFF
    with pytest.raises(zx.ExchangeError, match=r"Tile\(65535\)"):
        K410.physical(np.uint16(65535))
    with pytest.raises(zx.ExchangeError, match=r"Count\(4294967295\)"):
        K410.point_to_point(0, 1, np.uint32(2**32 - 1))


def int_parameters():
    """(call id, function, parameter names, position) of each int parameter, read
    from the signatures pybind11 writes: the names users see."""
    found = []
    functions = [(name, getattr(zx, name)) for name in dir(zx) if not name.startswith("_")]
    functions += [("Topology." + name, getattr(K410, name)) for name in dir(zx.Topology)
                  if not name.startswith("_")]
    for name, function in functions:
        signature = re.match(r"\w+\((.*)\) ->", (getattr(function, "__doc__", None) or "").split("\n")[0])
        if not callable(function) or isinstance(function, type) or not signature:
            continue
        parameters = [p.split(": ", 1) for p in signature.group(1).split(", ") if not p.startswith("self:")]
        if parameters and all(p[1:] == ["int"] for p in parameters):
            names = [p[0] for p in parameters]
            found += [(f"{name}.{parameter}", function, len(names), at) for at, parameter in enumerate(names)]
    return found


INT_PARAMETERS = int_parameters()


def test_int_parameters_found():
    assert {"Topology.point_to_point.sender", "time_to_mux.source", "delay.cycles"} <= {
        case[0] for case in INT_PARAMETERS}


@pytest.mark.parametrize("value", [-1, 2**32])
@pytest.mark.parametrize("case, function, count, at", INT_PARAMETERS, ids=[c[0] for c in INT_PARAMETERS])
def test_refusal_names_the_argument(case, function, count, at, value):
    arguments = [0] * count
    arguments[at] = value
    with pytest.raises(OverflowError, match=f"^{case.split('.')[-1]} {value} is outside 0 to "):
        function(*arguments)
