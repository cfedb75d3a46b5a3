"""The type stubs describe what the module gives."""

import re
from pathlib import Path

import zarn_exchange as zx

STUB = Path(zx.__file__).with_name("_zarn_exchange.pyi")
PAYLOADS = zx._zarn_exchange._ERROR_PAYLOADS


def stub_type(payload):
    if payload is None:
        return "None"
    if isinstance(payload, tuple):
        return "Tuple[" + ", ".join(payload) + "]"
    return payload


def union_members(text):
    """The members of a Union[...] as written, split at its top-level commas."""
    members, depth, start = [], 0, 0
    for at, c in enumerate(text):
        depth += {"[": 1, "]": -1}.get(c, 0)
        if c == "," and depth == 0:
            members.append(text[start:at].strip())
            start = at + 1
    return members + [text[start:].strip()]


def test_an_errors_value_has_the_type_of_some_variants_payload():
    assert len(PAYLOADS) == len(zx.ERROR_NAMES) - 1  # the last names no variant
    declared = re.search(r"^    value: Union\[(.*)\]$", STUB.read_text(encoding="utf-8"), re.M)
    assert declared, "the stub declares ExchangeError.value"
    assert sorted(union_members(declared.group(1))) == sorted(
        {stub_type(payload) for payload in PAYLOADS})
