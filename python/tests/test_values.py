"""Values as a notebook uses them: every value type pickles and copies to an
equal value, and an explanation shows itself as the tool does."""

import copy
import pickle
import subprocess
from pathlib import Path

import pytest

import zarn_exchange as zx

K410 = zx.Topology.k410()
SENDER_DELAY_TABLE = [1504, 0]  # 0 -> 1: the start delay does not fit

# Each value type, with the values that tell its fields apart.
VALUES = {
    "plan": K410.point_to_point(0, 1, 53),
    "timing": K410.explain(90, 136, 1).timing,
    "placed_tile": K410.explain(90, 136, 1).receiver,
    "count_split": K410.explain(0, 1, 100).split,
    "explanation_plan": K410.explain(90, 136, 1),
    "explanation_receiver_missing": K410.explain(0, 1472, 53),
    "explanation_sender_missing": K410.explain(1473, 0, 53),
    "explanation_duplicate": K410.explain(5, 5, 53),
    "explanation_count": K410.explain(0, 1, 0),
    "explanation_sender_delay": zx.Topology(SENDER_DELAY_TABLE).explain(0, 1, 53),
    "explanation_empty_topology": zx.Topology([]).explain(0, 1, 53),
    "decoded_word": zx.decode_word(0x70004001),
    "topology": zx.Topology([1440, 0, 7]),
    "word_role": zx.WordRole.Schedule,
}


def facts(value):
    """What a value shows of itself, for types whose == compares less."""
    if isinstance(value, zx.PlanExplanation):
        return (str(value), repr(value), value.sender, value.receiver, value.timing, value.split,
                value.trailing_delay, value.schedule, value.sender_roles, value.receiver_roles,
                value.plan, repr(value.error), value.sender_not_found)
    return repr(value)


@pytest.mark.parametrize("value", VALUES.values(), ids=VALUES.keys())
@pytest.mark.parametrize("duplicate", [lambda v: pickle.loads(pickle.dumps(v)), copy.deepcopy, copy.copy],
                         ids=["pickle", "deepcopy", "copy"])
def test_values_pickle_and_copy(value, duplicate):
    again = duplicate(value)
    assert type(again) is type(value)
    assert again == value
    assert facts(again) == facts(value)


def test_explanations_differ_where_their_requests_do():
    assert K410.explain(0, 1, 53) != K410.explain(0, 1, 54)
    assert K410.explain(0, 1, 53) != zx.Topology([0, 2]).explain(0, 1, 53)  # same tiles, 2 logical tiles
    assert K410.explain(0, 1, 53) != K410.point_to_point(0, 1, 53)


TOOL = Path(zx.__file__).resolve().parents[2] / "tools" / "zarn-exchange"

# Requests as the tool takes them: the plan, and each refusal the planner gives.
REQUESTS = {
    "plan": (None, [90, 136, 1]),
    "plan_with_send_off": (None, [0, 1, 4148]),
    "receiver_missing": (None, [0, 1472, 53]),
    "sender_missing": (None, [1473, 1472, 53]),
    "duplicate": (None, [5, 5, 53]),
    "count": (None, [0, 1, 0]),
    "sender_delay": (SENDER_DELAY_TABLE, [0, 1, 53]),
}


@pytest.mark.skipif(not TOOL.exists(), reason="the tool is built beside the package only in the build tree")
@pytest.mark.parametrize("table, request_", REQUESTS.values(), ids=REQUESTS.keys())
def test_str_is_the_tools_explanation(tmp_path, table, request_):
    arguments = [str(TOOL), "plan", *map(str, request_), "--explain"]
    topology = K410
    if table is not None:
        (tmp_path / "table").write_text(" ".join(map(str, table)), encoding="utf-8")
        arguments += ["--topology", str(tmp_path / "table")]
        topology = zx.Topology.from_table(table)
    shown = subprocess.run(arguments, capture_output=True, text=True, check=False)
    assert shown.returncode in (0, 1), shown.stderr
    assert str(topology.explain(*request_)) == shown.stdout


@pytest.mark.parametrize("value, text", [
    (K410.explain(90, 136, 1),
     "<PlanExplanation 90(1)->136(1412): sender logical 90, physical 1: row 0, position 1; "
     "receiver logical 136, physical 1412: row 22, position 4; displacement 1; "
     "direction 1 (positive displacement); mux time -78; sender delay 189 = 111 - mux time; "
     "receiver phase 44 = 2 x receiver row 22; count 1 word: 1 in the send word; "
     "trailing delay -186 = 4 - sender delay - count: none; schedule receiver row for 1 to 51 words>"),
    (K410.explain(0, 1472, 53),
     "<PlanExplanation 0->1472 error=Tile(1472): sender logical 0, physical 0: row 0, position 0; "
     "receiver logical 1472: not in the topology (logical 0 to 1471)>"),
    (K410.explain(0, 1, 0),
     "<PlanExplanation 0->1 error=Count(0): count 0 words: outside 1 to 4148, so no plan>"),
], ids=["plan", "refused", "count"])
def test_repr_reads_like_the_explanation(value, text):
    assert repr(value) == text
