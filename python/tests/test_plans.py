"""Plans as Python sees them: the report's eight plans, and what a Plan is as a value."""

import pickle

import numpy as np
import pytest

import zarn_exchange as zx

# The report's lines: logical pair, physical pair, both rows.
REPORT = """\
0(0)->1(2) sender=[41800003, 40a0008b, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61980000, 64000640, 40a00038, 43a00000, 00000000, 00000000]
1(2)->2(64) sender=[41800003, 40a0008e, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61a80000, 64000640, 40a00038, 43a00000, 00000000, 00000000]
2(64)->3(66) sender=[41800003, 40a0008b, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61a80000, 64000640, 40a00038, 43a00000, 00000000, 00000000]
3(66)->4(128) sender=[41800003, 40a0008e, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61b80000, 64000640, 40a00038, 43a00000, 00000000, 00000000]
4(128)->5(130) sender=[41800003, 40a0008b, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61b80000, 64000640, 40a00038, 43a00000, 00000000, 00000000]
5(130)->6(192) sender=[41800003, 40a0008e, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61c80000, 64000640, 40a00038, 43a00000, 00000000, 00000000]
6(192)->7(194) sender=[41800003, 40a0008b, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61c80000, 64000640, 40a00038, 43a00000, 00000000, 00000000]
7(194)->0(0) sender=[41800003, 40a00086, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, 641c0000, 61980000, 64000640, 40a00038, 43a00000, 00000000, 00000000]
"""


def parse_report_line(line):
    pair, sender, receiver = line.replace(", ", ",").split(" ")
    source, destination = pair.split("->")

    def tile(text):
        logical, physical = text.rstrip(")").split("(")
        return int(logical), int(physical)

    def row(text):
        return tuple(int(word, 16) for word in text.split("=")[1].strip("[]").split(","))

    return tile(source), tile(destination), row(sender), row(receiver)


REPORT_CASES = [parse_report_line(line) for line in REPORT.splitlines()]


@pytest.mark.parametrize("source, destination, sender_row, receiver_row", REPORT_CASES,
                         ids=[f"{s[0]}->{d[0]}" for s, d, _, _ in REPORT_CASES])
def test_report_plans(k410, source, destination, sender_row, receiver_row):
    plan = k410.point_to_point(source[0], destination[0], 53)
    assert plan.sender == sender_row
    assert plan.receiver == receiver_row
    assert zx.k410_logical_to_physical(source[0]) == source[1]
    assert k410.physical(destination[0]) == destination[1]
    assert k410.logical(destination[1]) == destination[0]


def test_plan_is_a_value(k410):
    plan = k410.point_to_point(0, 1, 53)
    same = k410.point_to_point(0, 1, 53)
    other = k410.point_to_point(1, 2, 53)
    assert plan == same and hash(plan) == hash(same)
    assert plan != other
    assert len({plan, same, other}) == 2
    assert zx.Plan(plan.sender, plan.receiver) == plan
    assert pickle.loads(pickle.dumps(plan)) == plan


def test_plan_as_an_array_is_laid_out_as_plan_many_lays_it_out(k410):
    plans, _ = k410.plan_many([0, 780], [1, 0], [53, 1])
    got = [k410.point_to_point(0, 1, 53), k410.point_to_point(780, 0, 1)]
    words = np.asarray(got[0])
    assert (words.dtype, words.shape) == (np.uint32, (2, zx.ROW_WORDS))
    np.testing.assert_array_equal(words, plans[0])
    np.testing.assert_array_equal(np.stack(got), plans)
    assert np.asarray(got[1], dtype=np.int64).dtype == np.int64


def test_plan_repr_shows_words_in_hex(k410):
    plan = k410.point_to_point(0, 1, 53)
    assert repr(plan) == (
        "Plan(sender=(0x41800003, 0x40a0008b, 0x7e800001, 0x43a00000, 0x00000000, 0x00000000, "
        "0x00000000, 0x00000000, 0x00000000), receiver=(0x00000001, 0x41800003, 0x641c0000, "
        "0x61980000, 0x64000640, 0x40a00038, 0x43a00000, 0x00000000, 0x00000000))")
    assert eval(repr(plan), {"Plan": zx.Plan}) == plan


@pytest.mark.parametrize("sender, receiver, error", [
    ((1,) * 8, (0,) * 9, ValueError),
    ((1,) * 10, (0,) * 9, ValueError),
    ((0,) * 9, (2**32,) + (0,) * 8, OverflowError),
    ((0,) * 9, ("a",) * 9, TypeError),
], ids=["eight_words", "ten_words", "word_above_32_bits", "not_words"])
def test_plan_refuses_rows_that_are_not_nine_words(sender, receiver, error):
    with pytest.raises(error):
        zx.Plan(sender, receiver)


def test_topology_as_a_value(k410):
    assert len(k410) == zx.K410_TILES
    table = k410.logical_to_physical
    assert table.dtype.name == "uint16" and table[1471] == 63
    assert zx.Topology(table) == k410
    assert pickle.loads(pickle.dumps(k410)) == k410
    assert zx.Topology([1440, 0]) != k410


# Accessors whose object is made on the first read and kept: a second read
# gives the very object, equal to what a fresh copy of the value gives.
KEPT = {
    "plan.sender": (lambda t: t.point_to_point(0, 1, 53), "sender"),
    "plan.receiver": (lambda t: t.point_to_point(0, 1, 53), "receiver"),
    "explanation.plan": (lambda t: t.explain(0, 1, 53), "plan"),
    "explanation.error": (lambda t: t.explain(0, 1472, 53), "error"),
    "explanation.sender_roles": (lambda t: t.explain(0, 1, 53), "sender_roles"),
    "explanation.receiver_roles": (lambda t: t.explain(0, 1, 53), "receiver_roles"),
    "identification.reading": (lambda t: t.identify(t.point_to_point(0, 1, 53)), "reading"),
    "identification.pairs": (lambda t: t.identify(t.point_to_point(0, 1, 53)), "pairs"),
    "identification.no_pairs": (lambda t: t.identify(zx.Plan((0,) * 9, (0,) * 9)), "no_pairs"),
}


@pytest.mark.parametrize("make, name", KEPT.values(), ids=KEPT.keys())
def test_accessors_keep_what_they_made(k410, make, name):
    value = make(k410)
    first = getattr(value, name)
    assert first is not None and getattr(value, name) is first
    again = pickle.loads(pickle.dumps(value))
    fresh = getattr(again, name)
    assert fresh is not first
    assert (repr(fresh) if isinstance(fresh, zx.ExchangeError) else fresh) == (
        repr(first) if isinstance(first, zx.ExchangeError) else first)
