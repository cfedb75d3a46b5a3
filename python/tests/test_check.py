"""Rows held against a request (Topology.check) and read without one
(Topology.identify): the answers as a notebook uses them, and what they say
of the planner's own rows and of rows with a word changed."""

import copy
import gc
import pickle
import weakref

import pytest

import zarn_exchange as zx

K410 = zx.Topology.k410()
P53 = K410.point_to_point(0, 1, 53)  # start delay 139, direction 1, phase 0


def changed(plan, row, index, word):
    rows = [list(plan.sender), list(plan.receiver)]
    rows[row][index] = word
    return zx.Plan(*rows)


ANSWERS = {
    "check_matches": K410.check(0, 1, 53, P53),
    "check_difference": K410.check(0, 1, 52, P53),
    "check_refused": K410.check(5, 5, 53, P53),
    "identify_pairs": K410.identify(P53, limit=3),
    "identify_one_pair": K410.identify(P53, limit=1),
    "identify_malformed": K410.identify(changed(P53, 1, 0, 0)),
    "identify_no_pairs": K410.identify(changed(P53, 0, 1, zx.delay(300))),
    "reading": K410.identify(P53).reading,
    "malformed_word": K410.identify(changed(P53, 1, 0, 0)).reading.malformed,
    "word_difference": K410.check(0, 1, 52, P53).difference,
    "no_pairs": K410.identify(changed(P53, 0, 1, zx.delay(300))).no_pairs,
    "malformation": zx.Malformation.TrailingDelay,
    "no_pairs_reason": zx.NoPairs.Reason.ReceiverPhase,
    "plan_row": zx.PlanRow.Receiver,
}


@pytest.mark.parametrize("value", ANSWERS.values(), ids=ANSWERS.keys())
@pytest.mark.parametrize("duplicate", [lambda v: pickle.loads(pickle.dumps(v)), copy.deepcopy, copy.copy],
                         ids=["pickle", "deepcopy", "copy"])
def test_answers_pickle_and_copy_to_equal_values(value, duplicate):
    again = duplicate(value)
    assert type(again) is type(value)
    assert again == value
    assert repr(again) == repr(value)


def test_answers_differ_where_their_rows_do():
    assert K410.check(0, 1, 52, P53) != K410.check(0, 1, 54, P53)
    assert K410.check(5, 5, 53, P53) != K410.check(0, 1, 0, P53)
    assert K410.identify(P53, limit=3) != K410.identify(P53, limit=2)
    assert K410.identify(P53) != K410.identify(K410.point_to_point(0, 1, 54))


def test_answers_print_readably():
    assert repr(K410.check(0, 1, 53, P53)) == "PlanCheck(matches=True)"
    assert repr(K410.check(0, 1, 52, P53)) == (
        "PlanCheck(difference=WordDifference(row=PlanRow.Sender, index=2, found=0x7e800001, "
        "expected=0x7e600001, role=WordRole.FirstPacket))")
    assert repr(K410.check(0, 1, 0, P53)) == "PlanCheck(error=Count(0))"
    assert repr(K410.identify(P53, limit=2)) == (
        "Identification(reading=PlanReading(count=53, sender_delay=139, direction=1, receiver_phase=0, "
        "schedule=ReceiverSchedule.From53, malformed=None), pair_count=226, pairs=((0, 1), (0, 92)), "
        "no_pairs=None)")
    assert repr(K410.identify(changed(P53, 0, 1, zx.delay(300))).no_pairs) == (
        "NoPairs(reason=NoPairs.Reason.StartDelay, lowest=-1, highest=189)")


def test_check_gives_the_refusal_point_to_point_raises():
    for request in [(0, 1, 0), (5, 5, 53), (0, 1472, 53)]:
        checked = K410.check(*request, P53)
        with pytest.raises(zx.ExchangeError) as raised:
            K410.point_to_point(*request)
        assert not checked.matches and checked.difference is None
        assert isinstance(checked.error, zx.ExchangeError)
        assert str(checked.error) == str(raised.value)
        assert checked.error.message == raised.value.message


@pytest.mark.parametrize("index", range(zx.ROW_WORDS))
@pytest.mark.parametrize("row", [0, 1], ids=["sender", "receiver"])
def test_one_word_changed_is_named_with_the_role_the_explanation_gives(row, index):
    explanation = K410.explain(780, 1, 1)  # five sender words: both delays
    plan = explanation.plan
    word = (plan.sender, plan.receiver)[row][index] ^ 0x00200000
    checked = K410.check(780, 1, 1, changed(plan, row, index, word))
    roles = (explanation.sender_roles, explanation.receiver_roles)[row]
    assert checked.difference.row == (zx.PlanRow.Sender, zx.PlanRow.Receiver)[row]
    assert (checked.difference.index, checked.difference.found) == (index, word)
    assert checked.difference.role == roles[index]


def test_identify_includes_the_pair_and_counts_like_a_scan():
    topology = zx.Topology.from_table([0, 2, 64, 66, 1440, 1442, 1412, 63])
    for sender, receiver, count in [(0, 1, 53), (4, 0, 1), (6, 2, 52), (7, 0, 4148)]:
        plan = topology.point_to_point(sender, receiver, count)
        identified = topology.identify(plan, limit=64)
        scanned = [(s, r) for s in range(8) for r in range(8)
                   if s != r and topology.point_to_point(s, r, count) == plan]
        assert identified.pair_count == len(scanned)
        assert list(identified.pairs) == scanned
        assert identified.reading.well_formed and identified.reading.count == count


def test_identify_says_what_no_longer_fits():
    reading = K410.identify(changed(P53, 0, 2, zx.delay(53))).reading
    assert reading.malformed.row == zx.PlanRow.Sender
    assert (reading.malformed.index, reading.malformed.word) == (2, zx.delay(53))
    assert reading.malformed.reason == zx.Malformation.Format
    assert not reading.well_formed
    direction = K410.identify(changed(K410.point_to_point(780, 0, 53), 0, 1, zx.encode_send(52, 1, 0)))
    assert direction.pair_count == 0
    assert direction.no_pairs.reason == zx.NoPairs.Reason.Direction
    assert (direction.no_pairs.lowest, direction.no_pairs.highest) == (2, 2)


def test_the_index_is_built_once_per_topology_and_dropped_with_it():
    topology = zx.Topology([0, 2, 64])
    first = topology.identify(topology.point_to_point(0, 1, 53))
    assert topology.identify(topology.point_to_point(0, 1, 53)) == first
    # Another topology of other tiles at the same address must not read the old index.
    gone = weakref.ref(topology)
    del topology
    gc.collect()
    assert gone() is None
    other = zx.Topology([0, 2, 64, 66])
    assert other.identify(other.point_to_point(0, 1, 53)).pair_count == len(
        [(s, r) for s in range(4) for r in range(4)
         if s != r and other.point_to_point(s, r, 53) == other.point_to_point(0, 1, 53)])


def test_limit_is_held_to_its_type():
    with pytest.raises(OverflowError):
        K410.identify(P53, limit=-1)
    with pytest.raises(TypeError):
        K410.check(0, 1, 53, [0] * 9)
