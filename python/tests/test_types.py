"""The enumerations are Python's own enum.Enum classes, and code that mypy
--strict accepts against the stubs runs as it reads."""

import enum
import os
import pickle
import subprocess
import sys
import textwrap
from pathlib import Path

import numpy as np
import pytest

import zarn_exchange as zx

# Each enumeration with its members in the library's order.
ENUMS = {
    "WordRole": (zx.WordRole, ["Unused", "Opening", "Closing", "StartDelay", "FirstPacket",
                               "Continuation", "TrailingDelay", "ReceiverLead", "ReceiverFixed",
                               "Schedule"]),
    "ReceiverSchedule": (zx.ReceiverSchedule, ["UpTo51", "Exactly52", "From53"]),
    "TopologyError.Reason": (zx.TopologyError.Reason, ["BeyondReach", "Repeated", "NoTiles"]),
}


@pytest.mark.parametrize("qualname, cls, names", [(k, *v) for k, v in ENUMS.items()], ids=list(ENUMS))
def test_enumerations_are_enums(qualname, cls, names):
    assert issubclass(cls, enum.Enum)
    assert (cls.__module__, cls.__qualname__) == ("zarn_exchange", qualname)
    assert [member.name for member in cls] == names
    assert [member.value for member in cls] == list(range(len(names)))
    for name in names:
        member = cls[name]
        assert isinstance(member, enum.Enum) and isinstance(member, cls)
        assert cls(member.value) is member
        assert pickle.loads(pickle.dumps(member)) is member


def test_members_come_from_the_library(k410):
    why = k410.explain(0, 1, 53)
    assert why.schedule is zx.ReceiverSchedule.From53
    assert why.sender_roles[0] is zx.WordRole.Opening
    with pytest.raises(zx.TopologyError) as refused:
        zx.Topology.from_table([3, 3])
    assert refused.value.reason is zx.TopologyError.Reason["Repeated"]


# Code a user writes, each a row: mypy --strict accepts it against the stubs,
# and it runs.
USER_CODE = {
    "iterate_roles": """
        names: list[str] = [role.name for role in zx.WordRole]
        assert names[0] == "Unused"
        """,
    "role_by_name": """
        role: zx.WordRole = zx.WordRole["Schedule"]
        assert role.value == 9
        """,
    "reason_by_name": """
        reason: zx.TopologyError.Reason = zx.TopologyError.Reason["NoTiles"]
        assert reason in list(zx.TopologyError.Reason)
        """,
    "version": """
        version: str = zx.__version__
        assert version.count(".") == 2
        """,
    "timing_many": """
        timings, errors = zx.Topology.k410().timing_many([0, 1], [1, 1])
        assert int(timings["mux_time"][0]) == -28 and errors.tolist() == [-1, 1]
        """,
    "plan_many_single_count": """
        plans, errors = zx.Topology.k410().plan_many(np.arange(3, dtype=np.uint16), [1, 2, 3], 53)
        assert errors.tolist() == [-1, -1, -1] and plans.shape == (3, 2, 9)
        """,
    "plan_as_array": """
        words = np.asarray(zx.Topology.k410().point_to_point(0, 1, 53))
        assert words.shape == (2, 9) and int(words[0, 1]) == 0x40A0008B
        """,
    "error_message": """
        try:
            zx.validate_count(0)
        except zx.ExchangeError as refused:
            message: str = refused.message
            assert message == "count 0 is outside 1 to 4148"
        """,
}


# Code that fails at run time, each a row with what it raises: mypy --strict
# refuses it against the stubs first.
REFUSED_CODE = {
    "float_tiles": ("zx.Topology.k410().plan_many([0.5], [1], [2])", TypeError),
    "float_array": ("tiles = np.zeros(1, dtype=np.float64)\nzx.Topology.k410().plan_many(tiles, [1], [2])",
                    TypeError),
    "bool_array": ("tiles = np.ones(1, dtype=np.bool_)\nzx.Topology.k410().timing_many(tiles, [1])", TypeError),
    "list_out": ("zx.Topology.k410().plan_many([0], [1], [2], out=[None, None])", TypeError),
    "float_table": ("zx.Topology([0.0, 1.0])", TypeError),
}


@pytest.fixture(scope="module")
def strict_findings(tmp_path_factory):
    """mypy --strict over every row of USER_CODE and REFUSED_CODE, each in a function of its own."""
    folder = tmp_path_factory.mktemp("strict")
    source = "import numpy as np\nimport zarn_exchange as zx\n\n"
    rows = dict(USER_CODE, **{name: code for name, (code, _) in REFUSED_CODE.items()})
    for name, code in rows.items():
        source += f"def {name}() -> None:\n" + textwrap.indent(textwrap.dedent(code), "    ") + "\n"
    (folder / "user.py").write_text(source, encoding="utf-8")
    # The package as this interpreter imports it, wherever that is.
    found = str(Path(zx.__file__).resolve().parents[1])
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join([found, os.environ.get("PYTHONPATH", "")]))
    done = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental",
                           "--cache-dir", str(folder / "cache"), "user.py"],
                          cwd=folder, env=environment, capture_output=True, text=True, check=False)
    lines = source.splitlines()
    findings = {name: [] for name in rows}
    for line in done.stdout.splitlines():
        parts = line.split(":")
        if len(parts) > 2 and parts[0] == "user.py" and parts[1].isdigit():
            at = int(parts[1]) - 1
            owner = next((l for l in reversed(lines[:at + 1]) if l.startswith("def ")), "")
            findings.setdefault(owner[4:owner.find("(")] or "(module)", []).append(line)
    assert done.returncode in (0, 1), done.stdout + done.stderr
    return findings


@pytest.mark.parametrize("name", USER_CODE)
def test_user_code_checks_and_runs(strict_findings, name):
    assert strict_findings[name] == [] and strict_findings.get("(module)", []) == []
    exec(textwrap.dedent(USER_CODE[name]), {"zx": zx, "np": np})


@pytest.mark.parametrize("name", REFUSED_CODE)
def test_code_that_fails_is_refused_by_mypy(strict_findings, name):
    code, error = REFUSED_CODE[name]
    assert strict_findings[name] and strict_findings.get("(module)", []) == []
    with pytest.raises(error):
        exec(code, {"zx": zx, "np": np})
