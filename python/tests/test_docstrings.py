"""Every public name of the module says what it is: the reference pages are
made from these docstrings."""

import enum
import re

import pytest

import zarn_exchange as zx

MODULE = zx._zarn_exchange


def own_text(value, name):
    """The docstring past the signature line pybind11 writes first, stripped."""
    lines = (getattr(value, "__doc__", None) or "").strip().splitlines()
    if lines and re.match(rf"{re.escape(name)}\(.*\)( -> .*)?$", lines[0]):
        lines = lines[1:]
    return "\n".join(lines).strip()


def documented_constants(doc):
    """NAME -> description of each entry of a docstring's Constants section."""
    found, name = {}, None
    for line in doc.partition("\nConstants:\n")[2].splitlines():
        if line and not line.startswith(" "):
            name = line
            found[name] = ""
        elif name and line.strip():
            found[name] = (found[name] + " " + line.strip()).strip()
    return found


def members(cls, path):
    """(qualified name, docstring) of what a class defines itself: its public
    attributes, its constructor, nested classes and enum members in turn."""
    yield path, own_text(cls, cls.__name__)
    for name in vars(cls):
        if name.startswith("_") and name != "__init__":
            continue
        value = getattr(cls, name)
        if isinstance(value, type):
            yield from members(value, f"{path}.{name}")
        elif isinstance(cls, enum.EnumMeta) and isinstance(value, cls):
            yield f"{path}.{name}", vars(value).get("__doc__") or ""
        else:
            yield f"{path}.{name}", own_text(value, name)


def public_names():
    """(qualified name, docstring) of every public name of the module."""
    constants = documented_constants(zx.__doc__)
    for name, value in vars(MODULE).items():
        if name.startswith("_"):
            continue
        if isinstance(value, type):
            yield from members(value, name)
        elif callable(value):
            yield name, own_text(value, name)
        else:
            yield name, constants.get(name, "")


NAMES = dict(public_names())


def test_the_walk_finds_every_kind_of_name():
    kinds = {"Topology", "Topology.__init__", "Topology.point_to_point", "Topology.k410", "Plan.sender",
             "TopologyError.Reason.Repeated", "NoPairs.Reason.NotAPlan", "WordRole.Schedule",
             "decode_word", "MAX_COUNT", "ERROR_NAMES"}
    assert kinds <= NAMES.keys()
    assert all(name in dir(zx) for name in vars(MODULE) if not name.startswith("_"))


@pytest.mark.parametrize("name", NAMES)
def test_public_name_has_a_docstring(name):
    assert NAMES[name], f"{name} has no docstring"


def test_a_name_without_one_is_found():
    class Undocumented:
        def method(self):
            pass

    assert dict(members(Undocumented, "Undocumented"))["Undocumented.method"] == ""
    assert documented_constants("Text.\n\nConstants:\n\nA\n    The a.\n\nB\n") == {"A": "The a.", "B": ""}
