"""plan_many against point_to_point, request by request, and its arrays."""

import numpy as np
import pytest

import zarn_exchange as zx


def expected_plans(topology, senders, receivers, counts):
    """What point_to_point answers, laid out as plan_many's arrays."""
    plans = np.zeros((len(senders), 2, zx.ROW_WORDS), np.uint32)
    errors = np.full(len(senders), -1, np.int8)
    for i, (sender, receiver, count) in enumerate(zip(senders.tolist(), receivers.tolist(), counts.tolist())):
        try:
            plan = topology.point_to_point(sender, receiver, count)
        except zx.ExchangeError as refused:
            errors[i] = refused.index
        else:
            plans[i, 0] = plan.sender
            plans[i, 1] = plan.receiver
    return plans, errors


def assert_agrees(topology, senders, receivers, counts):
    plans, errors = topology.plan_many(senders, receivers, counts)
    want_plans, want_errors = expected_plans(topology, senders, receivers, counts)
    np.testing.assert_array_equal(errors, want_errors)
    np.testing.assert_array_equal(plans, want_plans)


@pytest.mark.parametrize("count", [1, 53, 4148])
def test_every_k410_pair(k410, count):
    tiles = np.arange(zx.K410_TILES, dtype=np.uint16)
    for sender in range(zx.K410_TILES):
        senders = np.full(zx.K410_TILES, sender, np.uint16)
        counts = np.full(zx.K410_TILES, count, np.uint32)
        assert_agrees(k410, senders, tiles, counts)


@pytest.mark.parametrize("checked", [True, False], ids=["checked", "direct"])
@pytest.mark.parametrize("seed", range(4))
def test_random_tables(seed, checked):
    rng = np.random.default_rng(seed)
    size = int(rng.integers(2, 300))
    if checked:
        table = rng.permutation(zx.EXCHANGE_TILES)[:size]
        topology = zx.Topology.from_table(table)
    else:
        # Repeats and tiles beyond the exchange's reach, which only a direct table holds.
        table = rng.integers(0, 65536, size)
        table[: size // 4] = rng.integers(1400, 2100, size // 4)
        topology = zx.Topology(table)
    n = 5000
    # Tiles past the table's end, equal tiles, and counts outside 1..4148 mixed in.
    senders = rng.integers(0, size + 3, n).astype(np.uint16)
    receivers = rng.integers(0, size + 3, n).astype(np.uint16)
    receivers[::50] = senders[::50]
    counts = rng.choice(np.array([0, 1, 4, 5, 51, 52, 53, 64, 65, 4148, 4149, 2**32 - 1], np.uint32), n)
    assert_agrees(topology, senders, receivers, counts)


@pytest.mark.parametrize("make", [
    list,
    lambda values: np.asarray(values, np.int64),
    lambda values: np.asarray(values, np.int32),
    lambda values: np.asarray(values, np.uint64),
    lambda values: np.repeat(np.asarray(values, np.int16), 2)[::2],  # not contiguous
], ids=["lists", "int64", "int32", "uint64", "strided_int16"])
def test_any_integer_array_like(k410, make):
    plans, errors = k410.plan_many(make([0, 7, 780, 5]), make([1, 0, 0, 5]), make([53, 53, 1, 53]))
    assert errors.tolist() == [-1, -1, -1, 1]
    for i, (sender, receiver, count) in enumerate([(0, 1, 53), (7, 0, 53), (780, 0, 1)]):
        plan = k410.point_to_point(sender, receiver, count)
        assert tuple(plans[i, 0]) == plan.sender and tuple(plans[i, 1]) == plan.receiver
    assert not plans[3].any()


# Arrays already of a column's own type (uint16 tiles, uint32 counts) that are not contiguous.
LAYOUTS = {
    "every_other": lambda values: np.repeat(values, 2)[::2],
    "reversed": lambda values: values[::-1].copy()[::-1],
    "column_of_a_matrix": lambda values: np.stack([values, values ^ 1], axis=1)[:, 0],
    "broadcast": lambda values: np.broadcast_to(values[:1], values.shape),
}


@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
def test_columns_of_their_own_type_read_by_their_strides(k410, layout):
    rng = np.random.default_rng(11)
    senders = layout(rng.integers(0, zx.K410_TILES + 3, 400).astype(np.uint16))
    receivers = layout(rng.integers(0, zx.K410_TILES + 3, 400).astype(np.uint16))
    counts = layout(rng.choice(np.array([0, 1, 53, 4148, 4149], np.uint32), 400))
    assert not any(column.flags.c_contiguous for column in (senders, receivers, counts))
    contiguous = [np.ascontiguousarray(column) for column in (senders, receivers, counts)]
    assert_agrees(k410, senders, receivers, counts)
    timings, errors = k410.timing_many(senders, receivers)
    want_timings, want_errors = k410.timing_many(*contiguous[:2])
    np.testing.assert_array_equal(errors, want_errors)
    np.testing.assert_array_equal(timings, want_timings)
    assert zx.Topology(senders).logical_to_physical.tolist() == senders.tolist()


@pytest.mark.parametrize("senders, receivers, counts", [
    ([0, 7, 780, 5], [1, 0, 0, 5], 53),
    ([0, 7, 780, 5], 1, [53, 53, 1, 0]),
    (np.uint16(5), [1, 0, 6, 5], np.array(53)),
    ([], 1, 53),
], ids=["count", "receiver", "numpy_scalars", "empty"])
def test_single_integer_stands_for_a_column_of_it(k410, senders, receivers, counts):
    columns = [np.ascontiguousarray(column) for column in np.broadcast_arrays(senders, receivers, counts)]
    assert len(columns[0]) in (0, 4)
    plans, errors = k410.plan_many(senders, receivers, counts)
    want_plans, want_errors = expected_plans(k410, *columns)
    np.testing.assert_array_equal(errors, want_errors)
    np.testing.assert_array_equal(plans, want_plans)
    timings, timing_errors = k410.timing_many(senders, receivers)
    want_timings, want_timing_errors = k410.timing_many(*columns[:2])
    np.testing.assert_array_equal(timing_errors, want_timing_errors)
    np.testing.assert_array_equal(timings, want_timings)


def test_empty(k410):
    plans, errors = k410.plan_many([], [], [])
    assert plans.shape == (0, 2, zx.ROW_WORDS) and plans.dtype == np.uint32
    assert errors.shape == (0,) and errors.dtype == np.int8


def test_out_is_filled_and_returned(k410):
    # Garbage where a refusal lands must become zeros.
    plans = np.full((3, 2, zx.ROW_WORDS), 0xDEADBEEF, np.uint32)
    errors = np.full(3, 99, np.int8)
    got_plans, got_errors = k410.plan_many([0, 1, 2], [1, 1, 3], [53, 53, 0], out=(plans, errors))
    assert got_plans is plans and got_errors is errors
    assert errors.tolist() == [-1, 1, 2]
    assert tuple(plans[0, 0]) == k410.point_to_point(0, 1, 53).sender
    assert not plans[1:].any()
    alone, fresh_errors = k410.plan_many([0], [1], [53], out=plans[:1])
    assert alone.base is plans and fresh_errors.tolist() == [-1]


@pytest.mark.parametrize("offset", [0, 1], ids=["aligned", "four_bytes_off"])
def test_out_anywhere_in_memory(k410, offset):
    n = 300
    senders = np.arange(n, dtype=np.uint16)
    receivers = senders[::-1].copy()
    counts = np.arange(n, dtype=np.uint32) * 17
    memory = np.full(n * 2 * zx.ROW_WORDS + 1, 5, np.uint32)
    out = memory[offset:offset + n * 2 * zx.ROW_WORDS].reshape(n, 2, zx.ROW_WORDS)
    k410.plan_many(senders, receivers, counts, out=out)
    want, _ = expected_plans(k410, senders, receivers, counts)
    np.testing.assert_array_equal(out, want)


def read_only(array):
    array.setflags(write=False)
    return array


@pytest.mark.parametrize("out, error", [
    (np.zeros((2, 2, 9), np.int64), TypeError),
    (np.zeros((2, 2, 9), np.uint16), TypeError),
    ([[[0] * 9] * 2] * 2, TypeError),
    (np.zeros((3, 2, 9), np.uint32), ValueError),
    (np.zeros((2, 18), np.uint32), ValueError),
    (np.zeros((2, 2, 9), np.uint32, order="F"), ValueError),
    (np.zeros((4, 2, 9), np.uint32)[::2], ValueError),
    (read_only(np.zeros((2, 2, 9), np.uint32)), ValueError),
    ((np.zeros((2, 2, 9), np.uint32), np.zeros(2, np.int64)), TypeError),
    ((np.zeros((2, 2, 9), np.uint32), np.zeros(3, np.int8)), ValueError),
    ((np.zeros((2, 2, 9), np.uint32),), ValueError),
], ids=["int64", "uint16", "list", "long", "flat_rows", "fortran", "strided", "read_only",
        "errors_int64", "errors_long", "one_tuple"])
def test_out_refused(k410, out, error):
    with pytest.raises(error):
        k410.plan_many([0, 1], [1, 2], [53, 53], out=out)


OTHER_BYTE_ORDER = np.dtype(np.uint32).newbyteorder()


# What is wrong with out, said as it is.
@pytest.mark.parametrize("out, error, message", [
    (np.zeros((2, 2, 9), OTHER_BYTE_ORDER), TypeError,
     f"out (the plans) must have dtype uint32 in this machine's byte order ('{np.dtype(np.uint32).str}'), "
     f"not '{OTHER_BYTE_ORDER.str}'"),
    (np.zeros((2, 2, 9), np.uint16), TypeError, "out (the plans) must have dtype uint32, not uint16"),
    ([np.zeros((2, 2, 9), np.uint32), np.zeros(2, np.int8)], TypeError,
     "out must be the plans array or a tuple (plans, errors), not list"),
    ((np.zeros((2, 2, 9), np.uint32),), ValueError,
     "out must be the plans array or a tuple (plans, errors), not a tuple of 1"),
    ((None, [0, 0]), TypeError, "out (the errors) must be a numpy.ndarray, not list"),
], ids=["other_byte_order", "other_type", "list", "one_tuple", "errors_list"])
def test_out_refused_says_why(k410, out, error, message):
    with pytest.raises(error) as refused:
        k410.plan_many([0, 1], [1, 2], [53, 53], out=out)
    assert str(refused.value) == message


def test_values_checked_before_anything_is_planned(k410):
    plans = np.full((3, 2, zx.ROW_WORDS), 7, np.uint32)
    with pytest.raises(OverflowError, match=r"counts\[2\]"):
        k410.plan_many([0, 1, 2], [1, 2, 3], np.array([53, 53, -1], np.int64), out=plans)
    assert (plans == 7).all()


@pytest.mark.parametrize("receivers, counts", [
    ([1, 2, 3], [53, 53]),
    ([1, 2, 3], [53, 53, 53, 53]),
    ([1, 2, 3, 4], [53, 53, 53]),
], ids=["counts_shorter", "counts_longer", "receivers_longer"])
def test_lengths_checked_before_anything_is_planned(k410, receivers, counts):
    """Counts (or receivers) of another length than senders: refused, none planned."""
    plans = np.full((3, 2, zx.ROW_WORDS), 7, np.uint32)
    with pytest.raises(ValueError, match="one length"):
        k410.plan_many([0, 1, 2], receivers, counts, out=plans)
    assert (plans == 7).all()


@pytest.mark.parametrize("senders, receivers, counts, error", [
    ([65536], [1], [53], OverflowError),
    ([-1], [1], [53], OverflowError),
    ([0], [1], [2**32], OverflowError),
    ([0], [1], [2**70], OverflowError),
    ([0, 2**64 - 1], [1, 2], [53, 53], OverflowError),
    (np.array([0], np.int8), np.array([-1], np.int8), [53], OverflowError),
    ([0.0], [1], [53], TypeError),
    ([0], [1], ["53"], TypeError),
    (np.array([0]), np.array([True]), [53], TypeError),
    ([[0]], [[1]], [[53]], ValueError),
    ([0, 1], [1], [53], ValueError),
    (0, 1, 53, ValueError),
], ids=["tile_above_16_bits", "negative_tile", "count_above_32_bits", "huge_int", "needs_uint64", "negative_int8",
        "float", "string", "bool_array", "two_dimensional", "lengths_differ", "scalars"])
def test_arrays_refused(k410, senders, receivers, counts, error):
    with pytest.raises(error):
        k410.plan_many(senders, receivers, counts)


# What was given in place of an array, named as it is.
@pytest.mark.parametrize("call, error, message", [
    (lambda t: t.plan_many(None, [1], [53]), TypeError,
     "senders must be a one-dimensional array-like of integers, not None"),
    (lambda t: t.plan_many([0], "1", [53]), TypeError,
     "receivers must be a one-dimensional array-like of integers, not str"),
    (lambda t: t.plan_many([0], [1], 53.0), TypeError,
     "counts must be a one-dimensional array-like of integers, not float"),
    (lambda t: t.plan_many(0, 1, 53), ValueError,
     "senders, receivers and counts are all single integers: give at least one as an array"),
    (lambda t: t.plan_many([0, 1], [1], 53), ValueError,
     "senders, receivers and counts must have one length, not 2, 1 and a single integer"),
    (lambda t: t.plan_many([0], [1], -1), OverflowError, "counts -1 is outside 0 to 4294967295"),
    (lambda t: t.plan_many([0], [1], [2**70]), OverflowError,
     r"counts\[0\] = 1180591620717411303424 is outside 0 to 4294967295"),
    (lambda t: t.timing_many([0], [1, 2]), ValueError,
     "senders and receivers must have one length, not 1 and 2"),
    (lambda t: t.timing_many([0], None), TypeError,
     "receivers must be a one-dimensional array-like of integers, not None"),
    (lambda t: zx.Topology.from_table("012"), TypeError,
     "table must be a one-dimensional array-like of integers, not str"),
    (lambda t: zx.Topology(b"012"), TypeError,
     "table must be a one-dimensional array-like of integers, not bytes"),
    (lambda t: zx.Topology.from_table(1.5), TypeError,
     "table must be a one-dimensional array-like of integers, not float"),
    (lambda t: t.plan_many(np.zeros((1, 1), np.uint16), [1], [53]), ValueError,
     r"senders must be one-dimensional, not of shape \(1, 1\)"),
], ids=["none", "str", "float", "all_single", "lengths_with_single", "single_negative", "huge_int",
        "timing_many_lengths", "timing_many_none", "table_str", "table_bytes", "table_float", "two_dimensional"])
def test_what_was_given_is_named(k410, call, error, message):
    with pytest.raises(error, match=f"^{message}$"):
        call(k410)


TIMING_FIELDS = ("displacement", "direction", "mux_time", "sender_delay", "receiver_phase")


def expected_timings(topology, senders, receivers):
    """What explain() finds of each pair, laid out as timing_many's arrays."""
    timings = np.zeros(len(senders), [(name, np.int64) for name in TIMING_FIELDS])
    errors = np.full(len(senders), -1, np.int8)
    for i, (sender, receiver) in enumerate(zip(senders.tolist(), receivers.tolist())):
        why = topology.explain(sender, receiver, 53)
        if why.timing is None:
            errors[i] = why.error.index
        else:
            timings[i] = tuple(getattr(why.timing, name) for name in TIMING_FIELDS)
    return timings, errors


@pytest.mark.parametrize("table", [None, [1504, 0, 1440, 63]], ids=["k410", "start_delay_beyond"])
def test_timing_many_gives_what_explain_finds(k410, table):
    topology = k410 if table is None else zx.Topology(table)
    rng = np.random.default_rng(7)
    senders = rng.integers(0, len(topology) + 3, 5000).astype(np.uint16)
    receivers = rng.integers(0, len(topology) + 3, 5000).astype(np.uint16)
    receivers[::50] = senders[::50]
    timings, errors = topology.timing_many(senders, receivers)
    assert timings.dtype.names == TIMING_FIELDS and timings.shape == (5000,)
    want_timings, want_errors = expected_timings(topology, senders, receivers)
    np.testing.assert_array_equal(errors, want_errors)
    for name in TIMING_FIELDS:
        np.testing.assert_array_equal(timings[name], want_timings[name], err_msg=name)


def test_timing_many_of_every_k410_pair(k410):
    tiles = np.arange(zx.K410_TILES)
    timings, errors = k410.timing_many(np.repeat(tiles, zx.K410_TILES), np.tile(tiles, zx.K410_TILES))
    timed = timings[errors == -1]
    assert len(timed) == zx.K410_TILES * (zx.K410_TILES - 1)  # a tile to itself is refused
    assert (timed["mux_time"].min(), timed["mux_time"].max()) == (-78, 112)
    assert (timed["displacement"].min(), timed["displacement"].max()) == (-47, 47)
    assert (errors[errors != -1] == zx.ERROR_NAMES.index("DuplicateTile")).all()


def test_timing_many_fills_out(k410):
    timings, _ = k410.timing_many([0], [1])
    out = np.full(3, 0x55, timings.dtype)
    errors = np.full(3, 99, np.int8)
    got, got_errors = k410.timing_many([0, 1, 0], [1, 1, 1472], out=(out, errors))
    assert got is out and got_errors is errors
    assert errors.tolist() == [-1, 1, 0]
    assert out[0] == timings[0] and not any(out[1].tolist()) and not any(out[2].tolist())


@pytest.mark.parametrize("senders, receivers, out, error", [
    ([0, 1], [1], None, ValueError),
    ([65536], [1], None, OverflowError),
    (None, [1], None, TypeError),
    ([0], [1], np.zeros(1, np.int64), TypeError),
    ([0], [1], np.zeros(2, zx.Topology([0, 1]).timing_many([0], [1])[0].dtype), ValueError),
    ([0], [1], np.zeros(1, [(name, np.int32) for name in TIMING_FIELDS]), TypeError),
    ([0], [1], (None, np.zeros(1, np.int64)), TypeError),
], ids=["lengths_differ", "tile_above_16_bits", "none", "out_int64", "out_long", "out_other_fields",
        "errors_int64"])
def test_timing_many_refused(k410, senders, receivers, out, error):
    with pytest.raises(error):
        k410.timing_many(senders, receivers, out=out)


@pytest.mark.parametrize("receivers", [[1], [1, 2, 3, 4]], ids=["receivers_shorter", "receivers_longer"])
def test_timing_many_lengths_checked_before_anything_is_timed(k410, receivers):
    timings = np.full(3, 7, k410.timing_many([0], [1])[0].dtype)
    errors = np.full(3, 7, np.int8)
    with pytest.raises(ValueError, match="one length"):
        k410.timing_many([0, 1, 2], receivers, out=(timings, errors))
    assert all(field == 7 for timing in timings.tolist() for field in timing) and (errors == 7).all()


def test_the_bulk_kernel_in_use_is_one_the_processor_runs():
    kernels = zx.bulk_kernels()
    assert kernels[0] == "portable"
    assert set(kernels) <= {"portable", "avx2"}
    # The fastest the processor runs is the one in use.
    assert zx.bulk_kernel() == kernels[-1]
