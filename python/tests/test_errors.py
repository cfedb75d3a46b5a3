"""Refusals: every call the library answers with an ExchangeError raises one,
with the variant's index, name, payload and the library's rendering."""

import pickle

import numpy as np
import pytest

import zarn_exchange as zx

K410 = zx.Topology.k410()

# (call, index, name, value, str)
REFUSALS = {
    "count_0": (lambda: K410.point_to_point(0, 1, 0), 2, "Count", 0, "Count(0)"),
    "count_4149": (lambda: K410.point_to_point(0, 1, 4149), 2, "Count", 4149, "Count(4149)"),
    "count_largest": (lambda: K410.point_to_point(0, 1, 2**32 - 1), 2, "Count", 4294967295,
                      "Count(4294967295)"),
    "count_before_duplicate": (lambda: K410.point_to_point(3, 3, 0), 2, "Count", 0, "Count(0)"),
    "duplicate": (lambda: K410.point_to_point(5, 5, 53), 1, "DuplicateTile", None, "DuplicateTile"),
    "duplicate_before_lookup": (lambda: K410.point_to_point(1472, 1472, 53), 1, "DuplicateTile", None,
                                "DuplicateTile"),
    "receiver_not_placed": (lambda: K410.point_to_point(0, 1472, 53), 0, "Tile", 1472, "Tile(1472)"),
    "sender_looked_up_first": (lambda: K410.point_to_point(1473, 1472, 53), 0, "Tile", 1473, "Tile(1473)"),
    "lookup": (lambda: K410.physical(65535), 0, "Tile", 65535, "Tile(65535)"),
    "sender_delay": (lambda: zx.Topology([1504, 0]).point_to_point(0, 1, 53), 4, "Schedule",
                     "sender delay", 'Schedule("sender delay")'),
    "send_operand": (lambda: zx.encode_send(64, 0, 0), 4, "Schedule", "send instruction operand",
                     'Schedule("send instruction operand")'),
    "send_base_word": (lambda: zx.encode_send(0, 0, 0x40000), 4, "Schedule", "send instruction operand",
                       'Schedule("send instruction operand")'),
    "validate_count": (lambda: zx.validate_count(0), 2, "Count", 0, "Count(0)"),
}


@pytest.mark.parametrize("call, index, name, value, text", REFUSALS.values(), ids=REFUSALS.keys())
def test_refusals(call, index, name, value, text):
    with pytest.raises(zx.ExchangeError) as raised:
        call()
    error = raised.value
    assert isinstance(error, ValueError)
    assert (error.index, error.name, error.value, str(error)) == (index, name, value, text)
    assert zx.ERROR_NAMES[error.index] == name
    copy = pickle.loads(pickle.dumps(error))
    assert (copy.index, copy.name, copy.value, str(copy)) == (index, name, value, text)


def test_error_names_in_declared_order():
    # The variants by index, then the name of the bulk calls' -1.
    assert zx.ERROR_NAMES == ("Tile", "DuplicateTile", "Count", "ReceiverSet", "Schedule",
                              "PlanOffsetRange", "Address", "HostPacket", "planned")


def pandas_map(names, errors):
    pandas = pytest.importorskip("pandas")
    return pandas.Series(errors).map(lambda error: names[error]).tolist()


# The ways the README and numpy users name a bulk call's errors; -1 must name no variant.
NAMINGS = {
    "subscript": lambda names, errors: [names[error] for error in errors],
    "fancy_indexing": lambda names, errors: np.array(names)[errors].tolist(),
    "take": lambda names, errors: np.take(names, errors).tolist(),
    "pandas_map": pandas_map,
}


@pytest.mark.parametrize("naming", NAMINGS.values(), ids=NAMINGS.keys())
def test_bulk_errors_named_with_no_variant_where_nothing_is_refused(naming):
    _, errors = K410.plan_many([0, 3, 0, 0], [1, 3, 1472, 1], [53, 53, 53, 0])
    assert naming(zx.ERROR_NAMES, errors) == ["planned", "DuplicateTile", "Tile", "Count"]
    _, errors = K410.timing_many([0, 3], [1, 3])
    assert naming(zx.ERROR_NAMES, errors) == ["planned", "DuplicateTile"]


# The tool's sentence for each refusal: what `zarn-exchange plan` says before the
# rendering, and what it says of a tile or a count alone.
MESSAGES = {
    "receiver_missing": (lambda: K410.point_to_point(0, 1472, 53),
                         "receiver 1472 is not in the topology (logical 0 to 1471)"),
    "sender_missing": (lambda: K410.point_to_point(1473, 1472, 53),
                       "sender 1473 is not in the topology (logical 0 to 1471)"),
    "no_tiles": (lambda: zx.Topology([]).point_to_point(0, 1, 53),
                 "sender 0 is not in the topology, which has no tiles"),
    "duplicate": (lambda: K410.point_to_point(5, 5, 53), "sender and receiver are the same logical tile"),
    "count": (lambda: K410.point_to_point(0, 1, 4149), "count 4149 is outside 1 to 4148"),
    "sender_delay": (lambda: zx.Topology([1504, 0]).point_to_point(0, 1, 53),
                     "sender delay -3 (111 - mux time 114) is outside -1 to 524287"),
    "lookup": (lambda: K410.physical(1472), "logical tile 1472 is not in the topology (logical 0 to 1471)"),
    "validate_count": (lambda: zx.validate_count(0), "count 0 is outside 1 to 4148"),
    "send_operand": (lambda: zx.encode_send(64, 0, 0),
                     "an operand of the send word does not fit its field "
                     "(count_minus_one 0..63, direction 0..7, base_word 0..262143)"),
}


@pytest.mark.parametrize("call, message", MESSAGES.values(), ids=MESSAGES.keys())
def test_message_is_the_tools_sentence(call, message):
    with pytest.raises(zx.ExchangeError) as raised:
        call()
    assert raised.value.message == message
    assert pickle.loads(pickle.dumps(raised.value)).message == message


def test_explanation_error_carries_the_message():
    error = K410.explain(0, 1472, 53).error
    assert (str(error), error.message) == ("Tile(1472)", MESSAGES["receiver_missing"][1])


@pytest.mark.parametrize("table, reason, index, physical, first_index, text", [
    ([0, 2048], zx.TopologyError.Reason.BeyondReach, 1, 2048, 1,
     "entry 1: physical tile 2048 is beyond the exchange's reach (physical tiles 0 to 2047)"),
    ([1440, 0, 0], zx.TopologyError.Reason.Repeated, 2, 0, 1,
     "entry 2: physical tile 0 is already the tile of entry 1"),
    ([], zx.TopologyError.Reason.NoTiles, 0, 0, 0,
     "no tiles: a table must give the physical tile of logical tile 0 at least"),
], ids=["beyond_reach", "repeated", "no_tiles"])
def test_checked_table_names_the_entry(table, reason, index, physical, first_index, text):
    with pytest.raises(zx.TopologyError) as raised:
        zx.Topology.from_table(table)
    error = raised.value
    assert isinstance(error, ValueError)
    assert (error.reason, error.index, error.physical, error.first_index, str(error)) == (
        reason, index, physical, first_index, text)
    copy = pickle.loads(pickle.dumps(error))
    assert (copy.reason, copy.index, copy.physical, copy.first_index, str(copy)) == (
        reason, index, physical, first_index, text)


def test_direct_table_is_used_as_given():
    # Two logical tiles on one physical tile: refused when checked, planned when given directly.
    with pytest.raises(zx.TopologyError):
        zx.Topology.from_table([1440, 1440])
    plan = zx.Topology([1440, 1440]).point_to_point(0, 1, 53)
    assert plan.sender[:4] == (0x41800003, 0x40A0008C, 0x7E800002, 0x43A00000)
