"""The JSON Schemas of the tool's JSON output (schemas/), held to the tool.

    check_schemas.py valid SCHEMA_DIR
        each file is a valid draft 2020-12 schema with a versioned $id, of an
        output that `outputs` checks; every member has a description; a
        definition that several files spell out is the same in each
    check_schemas.py rejects SCHEMA_DIR EXPECTED
        a table of small faults (an extra member, a missing one, a word that is
        not 8 hex digits, a wrong type, a value out of range), each of which
        the schema it names must refuse; the lines it spoils are valid as they
        stand, some taken from the transcript's record EXPECTED
    check_schemas.py outputs SCHEMA_DIR BUILD_DIR
        every JSON line that the transcript's cases print validates against
        the schema of its command, chosen from the case's command line; a JSON
        line of a command that has no schema fails, and so does a member that
        a schema describes and no output shows

Each says "skipped: ..." and succeeds when python3-jsonschema is missing.
"""

import copy
import json
import re
import sys
import tempfile
from pathlib import Path
from typing import Any, Callable, Iterator, Optional

try:
    import jsonschema
    from jsonschema import Draft202012Validator
except ImportError:
    print("skipped: python3-jsonschema is not installed (apt-get install python3-jsonschema)")
    sys.exit(0)

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "transcript"))
import transcript  # noqa: E402  (the cases and fixtures of the transcript)

Json = Any

# The schema of each command's JSON output; plan --explain has its own.
SCHEMA_OF_COMMAND = {"plan": "plan", "batch": "batch", "decode": "decode", "where": "where",
                     "map": "map", "check": "check"}
EXPLAINED_PLAN = "plan-explain"
SCHEMAS = sorted(set(SCHEMA_OF_COMMAND.values()) | {EXPLAINED_PLAN})
# urn:zarn-exchange:schema:NAME:MAJOR.MINOR (docs/compatibility.md).
ID = re.compile(r"^urn:zarn-exchange:schema:(?P<name>[a-z-]+):[1-9][0-9]*\.(0|[1-9][0-9]*)$")
DRAFT = "https://json-schema.org/draft/2020-12/schema"


def load(schema_dir: Path) -> dict[str, Json]:
    return {name: json.loads((schema_dir / f"{name}.schema.json").read_text(encoding="utf-8"))
            for name in SCHEMAS}


def validators(schema_dir: Path) -> dict[str, Draft202012Validator]:
    return {name: Draft202012Validator(schema) for name, schema in load(schema_dir).items()}


def walk(value: Json) -> Iterator[dict[str, Json]]:
    """Every object within a JSON value, itself included."""
    if isinstance(value, dict):
        yield value
        for member in value.values():
            yield from walk(member)
    elif isinstance(value, list):
        for item in value:
            yield from walk(item)


def declared_members(schema: Json) -> dict[str, bool]:
    """Each member name that the schema's "properties" declare anywhere, and
    whether one of its declarations carries a description (itself, or the
    definition it refers to)."""
    definitions = schema.get("$defs", {})
    described: dict[str, bool] = {}
    for node in walk(schema):
        properties = node.get("properties")
        if not isinstance(properties, dict) or node is definitions:
            continue
        for name, member in properties.items():
            has = isinstance(member, dict) and (
                "description" in member
                or "description" in definitions.get(str(member.get("$ref", "")).split("/")[-1], {}))
            described[name] = described.get(name, False) or has
    return described


def first_error(validator: Draft202012Validator, instance: Json) -> Optional[str]:
    errors = list(validator.iter_errors(instance))
    # A member whose value is refused is also left unevaluated: the value's
    # error says why.
    errors = [e for e in errors if e.validator != "unevaluatedProperties"] or errors
    error = jsonschema.exceptions.best_match(errors)
    if error is None:
        return None
    place = "/".join(str(part) for part in error.absolute_path)
    return f"at /{place}: {error.message}"


# ---- valid ----

def check_valid(schema_dir: Path) -> list[str]:
    problems = []
    files = sorted(path.name for path in schema_dir.glob("*.json"))
    expected = sorted(f"{name}.schema.json" for name in SCHEMAS)
    if files != expected:
        problems.append(f"{schema_dir} holds {files}; the outputs checked are {expected}")
    schemas = load(schema_dir)
    shared: dict[str, tuple[str, Json]] = {}
    for name, schema in schemas.items():
        try:
            Draft202012Validator.check_schema(schema)
        except jsonschema.exceptions.SchemaError as error:
            problems.append(f"{name}: not a valid schema: {error.message}")
        if schema.get("$schema") != DRAFT:
            problems.append(f"{name}: $schema is {schema.get('$schema')!r}, not {DRAFT}")
        found = ID.match(str(schema.get("$id", "")))
        if not found or found["name"] != name:
            problems.append(f"{name}: $id {schema.get('$id')!r} is not "
                            f"urn:zarn-exchange:schema:{name}:MAJOR.MINOR")
        for key in ("title", "description"):
            if not schema.get(key):
                problems.append(f"{name}: no {key}")
        for member, described in sorted(declared_members(schema).items()):
            if not described:
                problems.append(f"{name}: member {member!r} has no description")
        for definition, body in schema.get("$defs", {}).items():
            first = shared.setdefault(definition, (name, body))
            if first[1] != body:
                problems.append(f"{name}: $defs/{definition} differs from {first[0]}'s")
    return problems


# ---- rejects ----

DROP = object()

PLAN = {"sender_logical": 0, "receiver_logical": 1, "count": 53, "sender_physical": 0,
        "receiver_physical": 2, "direction": 1, "mux_time": -28, "sender_delay": 139,
        "receiver_phase": 0,
        "sender": ["41800003", "40a0008b", "7e800001", "43a00000", "00000000", "00000000",
                   "00000000", "00000000", "00000000"],
        "receiver": ["00000001", "41800003", "641c0000", "61980000", "64000640", "40a00038",
                     "43a00000", "00000000", "00000000"]}
REFUSAL = {"sender_logical": 0, "receiver_logical": 1472, "count": 53, "error": "Tile(1472)",
           "exchange_error": {"name": "Tile", "value": 1472}}

# The lines the table spoils, each valid as it stands: written out, or a
# line of a case in the transcript's record (its argv after the program).
BASES: dict[str, Json] = {
    "plan": PLAN,
    "refusal": REFUSAL,
    "batch plan": dict({"file": "requests.txt", "line": 2}, **PLAN),
    "batch refusal": dict({"line": 3}, **REFUSAL),
    "batch malformed": {"file": "fields.txt", "line": 2,
                        "malformed": "2:4: expected SENDER RECEIVER COUNT, found 2 numbers"},
    "decode": {"word": "7e800001", "format": "send", "words": 53, "direction": 1, "base_word": 0,
               "row": "sender", "index": 2, "sender_logical": 0, "sender_physical": 0,
               "receiver_logical": 1, "receiver_physical": 2},
    "where": {"physical": 1412, "logical": 136, "row": 22, "position": 4},
    "map": {"logical": 1, "physical": 2, "row": 0, "position": 2, "sender_delay": 137},
    "map refusal": {"logical": 90, "physical": 1, "row": 0, "position": 1,
                    "error": "DuplicateTile", "exchange_error": {"name": "DuplicateTile"}},
    "explained plan": ["plan", "90", "136", "1", "--format", "json", "--explain"],
    "explained Tile": ["plan", "0", "1472", "53", "--format", "json", "--explain"],
    "explained Count": ["plan", "0", "1", "0", "--format", "json", "--explain"],
    "explained Schedule": ["plan", "0", "1", "53", "--topology", "-", "--explain", "--format",
                           "json", "< 1504 0\n"],
    "checked plan": ["check", "--format", "json", "< " + transcript.PLAN_0_1],
    "checked difference": ["check", "--format", "json",
                           "< " + transcript.PLAN_0_1.replace("40a0008b", "40a0008c")],
    "checked physical": ["check", "--format", "json",
                         "< " + transcript.PLAN_0_1.replace("1(2)", "1(3)")],
    "checked no count": ["check", "--format", "json",
                         "< " + transcript.PLAN_0_1.replace("7e800001", "40a00035")],
    "checked refusal": ["check", "--format", "json", '< {"sender_logical":5,"receiver_logical":5,'
                        '"count":0,"error":"DuplicateTile"}\n'],
    "checked record": ["check", "--format", "json", '< {"line":2,"malformed":"2:5: COUNT \\"-5\\" '
                       'is not a decimal number from 0 to 4294967295"}\n'],
    "checked rows": ["check", "--format", "json", "< " + transcript.ROWS_0_1 + "\n"],
    "checked start delay": ["check", "--format", "json",
                            "< " + transcript.ROWS_0_1.replace("40a0008b", "40a0012c") + "\n"],
    "checked not a plan": ["check", "--format", "json",
                           "< " + transcript.ROWS_0_1.replace("7e800001", "40a00035") + "\n"],
}

Change = tuple[tuple[Any, ...], Any]
ROWS: list[tuple[str, str, str, list[Change]]] = [
    # schema, line, fault, changes (a path into the line and its new value)
    ("plan", "plan", "an extra member", [(("extra",), 1)]),
    ("plan", "plan", "no receiver_phase", [(("receiver_phase",), DROP)]),
    ("plan", "plan", "a word of 7 hex digits", [(("sender", 1), "40a008b")]),
    ("plan", "plan", "a word in upper case", [(("receiver", 2), "641C0000")]),
    ("plan", "plan", "a word with 0x", [(("receiver", 2), "0x641c0000")]),
    ("plan", "plan", "a word as a number", [(("sender", 0), 1098907651)]),
    ("plan", "plan", "a row of 8 words", [(("sender", 8), DROP)]),
    ("plan", "plan", "the count as a string", [(("count",), "53")]),
    ("plan", "plan", "a count above 4148", [(("count",), 4149)]),
    ("plan", "plan", "direction 3", [(("direction",), 3)]),
    ("plan", "plan", "a physical tile beyond the exchange", [(("receiver_physical",), 2048)]),
    ("plan", "plan", "an odd receiver phase", [(("receiver_phase",), 1)]),
    ("plan", "plan", "a sender delay below -1", [(("sender_delay",), -2)]),
    ("plan", "plan", "a row as an object", [(("sender",), {"0": "41800003"})]),
    ("plan", "refusal", "an extra member", [(("sender_physical",), 0)]),
    ("plan", "refusal", "no exchange_error", [(("exchange_error",), DROP)]),
    ("plan", "refusal", "an error that names another variant", [(("error",), "Count(1472)")]),
    ("plan", "refusal", "a Tile error without its value", [(("exchange_error", "value"), DROP)]),
    ("plan", "refusal", "the tile as a string", [(("exchange_error", "value"), "1472")]),
    ("plan", "refusal", "a variant the planner does not give",
     [(("exchange_error", "name"), "Route")]),
    ("plan", "refusal", "a DuplicateTile error with a value",
     [(("error",), "DuplicateTile"), (("exchange_error", "name"), "DuplicateTile")]),
    ("plan", "refusal", "a Count refusal of a count that a plan accepts",
     [(("error",), "Count(53)"), (("exchange_error",), {"name": "Count", "value": 53})]),
    ("plan", "explained plan", "an explained plan", []),
    ("plan-explain", "plan", "a plan without its explanation", []),
    ("plan-explain", "explained plan", "an extra member", [(("extra",), 1)]),
    ("plan-explain", "explained plan", "no schedule", [(("schedule",), DROP)]),
    ("plan-explain", "explained plan", "a schedule of no name", [(("schedule",), "52 words")]),
    ("plan-explain", "explained plan", "send_words above 64", [(("send_words",), 65)]),
    ("plan-explain", "explained plan", "a decoded word with an extra member",
     [(("sender_decoded", 0, "extra"), 1)]),
    ("plan-explain", "explained plan", "a delay word without its cycles",
     [(("sender_decoded", 1, "cycles"), DROP)]),
    ("plan-explain", "explained plan", "a decoded word of 9 hex digits",
     [(("sender_decoded", 0, "word"), "041800003")]),
    ("plan-explain", "explained plan", "a role of no name",
     [(("receiver_decoded", 0, "role"), "leader")]),
    ("plan-explain", "explained plan", "a receiver's role in the sender's row",
     [(("sender_decoded", 0, "role"), "lead")]),
    ("plan-explain", "explained plan", "a schedule word without its rules",
     [(("receiver_decoded", 3, "rules"), DROP)]),
    ("plan-explain", "explained plan", "rules on a word outside the schedule",
     [(("sender_decoded", 1, "rules"), {"cycles": "count + 4"})]),
    ("plan-explain", "explained plan", "a row of 8 decoded words",
     [(("receiver_decoded", 8), DROP)]),
    ("plan-explain", "explained Tile", "no meaning", [(("meaning",), DROP)]),
    ("plan-explain", "explained Tile", "half the sender's place", [(("sender_row",), DROP)]),
    ("plan-explain", "explained Tile", "a member of another refusal",
     [(("sender_delay_range",), [-1, 524287])]),
    ("plan-explain", "explained Count", "a tile's place, found after the count",
     [(("sender_row",), 0)]),
    ("plan-explain", "explained Count", "no count_range", [(("count_range",), DROP)]),
    ("plan-explain", "explained Schedule", "no sender_delay_range",
     [(("sender_delay_range",), DROP)]),
    ("plan-explain", "explained Schedule", "a sender delay that a plan accepts",
     [(("sender_delay",), -1)]),
    ("plan-explain", "explained Schedule", "the mux time as a string", [(("mux_time",), "114")]),
    ("batch", "batch plan", "no line", [(("line",), DROP)]),
    ("batch", "batch plan", "line 0", [(("line",), 0)]),
    ("batch", "batch plan", "the file as a number", [(("file",), 1)]),
    ("batch", "batch plan", "an extra member", [(("extra",), 1)]),
    ("batch", "batch plan", "a word of 9 hex digits", [(("sender", 0), "418000030")]),
    ("batch", "batch refusal", "no error", [(("error",), DROP)]),
    ("batch", "plan", "a plan without its line", []),
    ("batch", "batch malformed", "no line", [(("line",), DROP)]),
    ("batch", "batch malformed", "a request's member", [(("count",), 53)]),
    ("batch", "batch malformed", "a problem without its place",
     [(("malformed",), "expected SENDER RECEIVER COUNT")]),
    ("batch", "batch malformed", "the problem as a number", [(("malformed",), 2)]),
    ("decode", "decode", "an extra member", [(("extra",), 1)]),
    ("decode", "decode", "no format", [(("format",), DROP)]),
    ("decode", "decode", "a format of no name", [(("format",), "nop")]),
    ("decode", "decode", "a word with 0x", [(("word",), "0x7e800001")]),
    ("decode", "decode", "a word as a number", [(("word",), 2122317825)]),
    ("decode", "decode", "a field of another format", [(("cycles",), 5)]),
    ("decode", "decode", "no base_word", [(("base_word",), DROP)]),
    ("decode", "decode", "a send of 65 words", [(("words",), 65)]),
    ("decode", "decode", "index 9", [(("index",), 9)]),
    ("decode", "decode", "a row without its index", [(("index",), DROP)]),
    ("decode", "decode", "three tiles of four", [(("receiver_physical",), DROP)]),
    ("decode", "decode", "a row of no name", [(("row",), "middle")]),
    ("where", "where", "an extra member", [(("extra",), 1)]),
    ("where", "where", "no position", [(("position",), DROP)]),
    ("where", "where", "the logical tile as a string", [(("logical",), "136")]),
    ("where", "where", "no row within the exchange's reach", [(("row",), None)]),
    ("where", "where", "a row beyond the exchange's reach", [(("physical",), 65535)]),
    ("where", "where", "a physical tile above 65535", [(("physical",), 65536)]),
    ("map", "map", "an extra member", [(("extra",), 1)]),
    ("map", "map", "no row", [(("row",), DROP)]),
    ("map", "map", "the metric's value as a string", [(("sender_delay",), "137")]),
    ("map", "map", "two metrics", [(("mux_time",), -26)]),
    ("map", "map", "a direction of 0", [(("sender_delay",), DROP), (("direction",), 0)]),
    ("map", "map refusal", "an error without exchange_error", [(("exchange_error",), DROP)]),
    ("map", "map refusal", "a refusal and a value", [(("sender_delay",), 136)]),
    ("map", "map refusal", "a refusal that a map does not give",
     [(("error",), "Count(0)"), (("exchange_error",), {"name": "Count", "value": 0})]),
    ("check", "checked plan", "an extra member", [(("extra",), 1)]),
    ("check", "checked plan", "no agrees", [(("agrees",), DROP)]),
    ("check", "checked plan", "no file", [(("file",), DROP)]),
    ("check", "checked plan", "line 0", [(("line",), 0)]),
    ("check", "checked plan", "a word of 7 hex digits", [(("sender", 1), "40a008b")]),
    ("check", "checked plan", "a word as a number", [(("receiver", 0), 1)]),
    ("check", "checked plan", "agrees as a string", [(("agrees",), "true")]),
    ("check", "checked plan", "the count as a string", [(("count",), "53")]),
    ("check", "checked plan", "a count no plan has, and no refusal", [(("count",), 0)]),
    ("check", "checked plan", "a request's explanation", [(("mux_time",), -28)]),
    ("check", "checked difference", "a difference that agrees", [(("agrees",), True)]),
    ("check", "checked difference", "no expected word", [(("difference", "expected"), DROP)]),
    ("check", "checked difference", "a found word of 9 hex digits",
     [(("difference", "found", "word"), "40a0008c0")]),
    ("check", "checked difference", "a decoded word with an extra member",
     [(("difference", "expected", "role"), "start_delay")]),
    ("check", "checked difference", "a receiver's role in the sender's row",
     [(("difference", "role"), "lead")]),
    ("check", "checked difference", "index 9", [(("difference", "index"), 9)]),
    ("check", "checked difference", "a difference and a refusal",
     [(("planner_error",), "Tile(1472)")]),
    ("check", "checked physical", "a mismatch that agrees", [(("agrees",), True)]),
    ("check", "checked physical", "no mismatch in its array", [(("physical",), [])]),
    ("check", "checked physical", "a given tile as a string", [(("physical", 0, "given"), "3")]),
    ("check", "checked physical", "a tile of no row", [(("physical", 0, "tile"), "middle")]),
    ("check", "checked no count", "a count and no plan", [(("count",), 53)]),
    ("check", "checked no count", "no reason", [(("not_a_plan", "reason"), DROP)]),
    ("check", "checked refusal", "no planner_error", [(("planner_error",), DROP)]),
    ("check", "checked refusal", "a planner's refusal the planner does not give",
     [(("planner_error",), "PlanOffsetRange")]),
    ("check", "checked refusal", "agreeing where the planner plans it",
     [(("agrees",), True), (("planner_error",), None)]),
    ("check", "checked refusal", "the tile as a string", [(("sender_logical",), "5")]),
    ("check", "checked record", "a record that agrees", [(("agrees",), True)]),
    ("check", "checked record", "a request's member", [(("count",), 53)]),
    ("check", "checked record", "the problem as a number", [(("malformed",), 2)]),
    ("check", "checked rows", "no reading", [(("reading",), DROP)]),
    ("check", "checked rows", "rows of no pair that agree", [(("pair_count",), 0)]),
    ("check", "checked rows", "five pairs", [(("pairs", 4), {"sender_logical": 1,
                                                              "receiver_logical": 1471})]),
    ("check", "checked rows", "a pair with an extra member", [(("pairs", 0, "count"), 53)]),
    ("check", "checked rows", "a reading of direction 3", [(("reading", "direction"), 3)]),
    ("check", "checked rows", "the pair count as a string", [(("pair_count",), "226")]),
    ("check", "checked rows", "a reason beside pairs", [(("reason",), "start_delay")]),
    ("check", "checked start delay", "no reached", [(("reached",), DROP)]),
    ("check", "checked start delay", "one value reached", [(("reached", 1), DROP)]),
    ("check", "checked start delay", "a reading without its count", [(("reading", "count"), DROP)]),
    ("check", "checked not a plan", "a reason of no name", [(("reason",), "no_plan")]),
    ("check", "checked not a plan", "values reached beside the word", [(("reached",), [-1, 189])]),
    ("check", "checked not a plan", "a word without why", [(("not_a_plan", "why"), DROP)]),
    ("check", "checked not a plan", "an expected word without its role",
     [(("not_a_plan", "role"), DROP),
      (("not_a_plan", "expected"), {"word": "7e800001", "format": "send", "words": 53,
                                    "direction": 1, "base_word": 0})]),
]


def recorded_line(expected: Path, args: list[str]) -> Json:
    key = ["zarn-exchange"] + args
    with expected.open(encoding="utf-8") as record:
        for line in record:
            entry = json.loads(line)
            if entry["case"] == key:
                return json.loads(entry["stdout"].split("\n")[0])
    raise KeyError(f"no case {key} in {expected}")


def changed(line: Json, changes: list[Change]) -> Json:
    line = copy.deepcopy(line)
    for path, value in changes:
        parent = line
        for step in path[:-1]:
            parent = parent[step]
        if value is DROP:
            del parent[path[-1]]
        elif isinstance(parent, list) and path[-1] == len(parent):
            parent.append(value)
        else:
            parent[path[-1]] = value
    return line


def check_rejects(schema_dir: Path, expected: Path) -> list[str]:
    checkers = validators(schema_dir)
    bases = {name: recorded_line(expected, base) if isinstance(base, list) else base
             for name, base in BASES.items()}
    problems = []
    for name, base in bases.items():
        for schema in SCHEMAS:
            if any(row[0] == schema and row[1] == name and row[3] for row in ROWS):
                if (error := first_error(checkers[schema], base)) is not None:
                    problems.append(f"{schema}: the line {name!r} that rows spoil is refused "
                                    f"as it stands, {error}")
    for schema, name, fault, changes in ROWS:
        if first_error(checkers[schema], changed(bases[name], changes)) is None:
            problems.append(f"{schema} accepts {name} with {fault}")
    print(f"{len(ROWS)} faults refused")
    return problems


# ---- outputs ----

def schema_of(args: list[str]) -> tuple[Optional[str], Optional[str], bool]:
    """The command of a tool's command line, the schema of its JSON output
    and whether its output is JSON: options count up to "--", the last of
    each kind given wins, and a choice is read in any case, as the tool
    reads them."""
    command = next((arg for arg in args if arg in transcript.COMMANDS), None)
    options = args[:args.index("--")] if "--" in args else args
    explain = False
    output_format = "text"
    for at, arg in enumerate(options):
        if arg == "--explain":
            explain = True
        elif arg.startswith("--explain="):
            explain = arg == "--explain=true"
        elif arg.startswith("--format="):
            output_format = arg.split("=", 1)[1].lower()
        elif arg == "--format" and at + 1 < len(options):
            output_format = options[at + 1].lower()
    schema = SCHEMA_OF_COMMAND.get(command or "")
    if schema == "plan" and explain:
        schema = EXPLAINED_PLAN
    return command, schema, output_format == "json"


def check_outputs(schema_dir: Path, build: Path) -> list[str]:
    checkers = validators(schema_dir)
    seen: dict[str, set[str]] = {name: set() for name in SCHEMAS}
    lines: dict[str, int] = {name: 0 for name in SCHEMAS}
    problems = []
    tool = str(build.resolve() / "tools" / "zarn-exchange")
    with tempfile.TemporaryDirectory() as scratch:
        for name, content in transcript.FIXTURES.items():
            Path(scratch, name).write_bytes(content.encode("utf-8"))
        for case in transcript.tool_cases():
            args = case["args"]
            _, out, _ = transcript.run([tool] + args, case["stdin"], case["env"], scratch)
            command, schema, json_format = schema_of(args)
            shown = " ".join(args) + (" < " + repr(case["stdin"]) if case["stdin"] else "")
            for number, text in enumerate(out.decode("utf-8").splitlines(), 1):
                # A line of text output may start with "{" (the help's);
                # one that reads as a JSON object is JSON all the same.
                try:
                    line = json.loads(text) if text.startswith("{") else None
                except json.JSONDecodeError as unread:
                    line = None
                    if json_format:
                        problems.append(f"{shown}: line {number} is not JSON ({unread}): {text}")
                if not isinstance(line, dict):
                    if json_format and not text.startswith("{"):
                        problems.append(f"{shown}: line {number} is not a JSON object: {text}")
                    continue
                if schema is None:
                    problems.append(f"{shown}: line {number} is JSON of {command}, which has no "
                                    f"schema in {schema_dir}: {text}")
                    continue
                if (error := first_error(checkers[schema], line)) is not None:
                    problems.append(f"{shown}: line {number} is not valid under "
                                    f"{schema}.schema.json, {error}: {text}")
                lines[schema] += 1
                seen[schema] |= {key for node in walk(line) for key in node}
    for name in SCHEMAS:
        if lines[name] == 0:
            problems.append(f"{name}.schema.json: no output of the transcript's cases is checked "
                            "against it")
        unseen = sorted(set(declared_members(checkers[name].schema)) - seen[name])
        if unseen:
            problems.append(f"{name}.schema.json describes members that no output shows: "
                            + ", ".join(unseen))
    print(", ".join(f"{lines[name]} {name}" for name in SCHEMAS) + " lines checked")
    return problems


def main() -> int:
    modes: dict[str, tuple[int, Callable[..., list[str]]]] = {
        "valid": (1, check_valid), "rejects": (2, check_rejects), "outputs": (2, check_outputs)}
    if len(sys.argv) < 2 or sys.argv[1] not in modes or len(sys.argv) != 2 + modes[sys.argv[1]][0]:
        print(__doc__, file=sys.stderr)
        return 2
    problems = modes[sys.argv[1]][1](*(Path(arg) for arg in sys.argv[2:]))
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} problems")
        return 1
    print(f"schemas {sys.argv[1]}: no problems")
    return 0


if __name__ == "__main__":
    sys.exit(main())
