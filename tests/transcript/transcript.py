"""The whole visible behaviour of the report, the tool and the Python package,
recorded once and compared byte for byte on every run: each command and
format, the explanations, the map in every format and metric, the help of
every command, the man page, the completion, and a table of bad command
lines and bad inputs with their messages and statuses.

    transcript.py record BUILD_DIR EXPECTED   write what the build prints
    transcript.py check BUILD_DIR EXPECTED    fail on any difference

A change of output that is meant is recorded again with `record`, and the
difference reviewed in the commit like any other.
"""

import difflib
import hashlib
import json
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

# Outputs longer than this are kept as their size and digest.
INLINE_LIMIT = 16 * 1024

# Files the cases read, made in a scratch folder that is the tool's working
# folder, so that messages name them as given here.
FIXTURES = {
    "pair.txt": "1440 0\n",
    "corners.txt": "# corners\n0 2047 1504\n63\n",
    "row23.txt": "1504 0\n",
    "sparse.txt": "0 2 130 5\n",
    "beyond.txt": "0 4000\n",
    "twice.txt": "0 2 0\n",
    "malformed.txt": "0 2\n64 x66\n",
    "empty.txt": "# nothing here\n",
    "requests.txt": "# sender receiver count\n0 1 53\n5 5 53   # to itself\n780 0 1\n\n0 1472 53\n",
    "more.txt": "1 2 3\r\n\ufeff4 5 6\n7 8 0\n",
    "bom.txt": "\ufeff0 1 53\n",
    "bad_line.txt": "0 1 53\n0 1 -5\n2 3 4\n",
    "fields.txt": "0 1 53 9\n1 2\n3 4 5",
    "long_line.txt": "0 1 " + "9" * 200 + "\n",
    "words.txt": "41800003 0x40a0008b, [7e800001]\n\"43a00000\" # comment\n",
    "bad_words.txt": "41800003\n40a0008b zz\n",
    "mnemonics.txt": "delay cycles=189\n# a comment\n7e800001  send words=53 direction=1 base_word=0\n",
    "bad_mnemonics.txt": "delay cycles=1\ndelay cyles=2\n",
    "weird\x01name.txt": "0 1 53\n",
}

TOPOLOGY_METRICS = ["logical", "physical"]
TRANSFER_METRICS = ["sender-delay", "mux-time", "direction", "displacement"]
FORMATS = ["text", "svg", "json", "csv"]
COMMANDS = ["plan", "batch", "decode", "encode", "where", "map", "help", "check"]

# Plans as the tool writes them, for check to read back.
SENDER_0_1 = "41800003, 40a0008b, 7e800001, 43a00000, 00000000, 00000000, 00000000, 00000000, 00000000"
RECEIVER_0_1 = "00000001, 41800003, 641c0000, 61980000, 64000640, 40a00038, 43a00000, 00000000, 00000000"
ROWS_0_1 = "sender=[" + SENDER_0_1 + "] receiver=[" + RECEIVER_0_1 + "]"
PLAN_0_1 = "0(0)->1(2) " + ROWS_0_1 + "\n"


def case(args, stdin=None, env=None):
    return {"args": args, "stdin": stdin, "env": env or {}}


def tool_cases():
    cases = []
    add = lambda *a, **k: cases.append(case(*a, **k))  # noqa: E731

    # Help, version, man page and completion are recorded apart.
    add(["--help"])
    add(["-h"])
    add(["help"])
    for command in COMMANDS:
        add(["help", command])
        add([command, "--help"])

    # plan
    for request in (["0", "1", "53"], ["780", "0", "53"], ["780", "1", "1"], ["0", "1", "4148"],
                    ["90", "136", "52"], ["90", "136", "1"], ["0", "1471", "53"], ["00", "01", "053"],
                    ["780", "0", "65"], ["780", "0", "6"], ["780", "0", "5"], ["90", "136", "189"]):
        for extra in ([], ["--explain"], ["--format", "json"], ["--format", "json", "--explain"]):
            add(["plan"] + request + extra)
    for refused in (["0", "0", "53"], ["0", "1472", "53"], ["1472", "0", "53"], ["0", "1", "0"],
                    ["0", "1", "4149"], ["0", "1", "4294967295"], ["65535", "65534", "1"]):
        for extra in ([], ["--explain"], ["--format", "json"], ["--format", "json", "--explain"]):
            add(["plan"] + refused + extra)
    for topology in ("pair.txt", "corners.txt", "sparse.txt"):
        add(["plan", "0", "1", "53", "--topology", topology])
        add(["plan", "0", "1", "53", "--topology", topology, "--explain", "--format", "json"])
    add(["plan", "0", "1", "53", "--topology", "-", "--explain"], stdin="1504 0\n")
    add(["plan", "0", "1", "53", "--topology", "-", "--explain", "--format", "json"], stdin="1504 0\n")
    add(["plan", "0", "2", "53", "--topology", "-"], stdin="0 2047\n")
    for bad in ("beyond.txt", "twice.txt", "malformed.txt", "empty.txt", "missing.txt", "."):
        add(["plan", "0", "1", "53", "--topology", bad])
    add(["plan", "0", "1", "53", "--explain=true"])
    add(["plan", "0", "1", "53", "--explain", "--explain=false"])
    add(["plan", "0", "1", "53", "--explain=false", "--explain"])
    add(["plan", "0", "1", "53", "--format", "json", "--format", "text"])
    add(["plan", "-", "-", "-"])
    add(["plan", "--", "0", "1", "53"])
    add(["--", "plan", "0", "1", "53"])
    add(["plan", "0", "1", "53", "--format=json"])
    add(["--log", "debug", "plan", "0", "1", "53"])
    add(["plan", "--log=DEBUG", "0", "1", "53"])
    add(["plan", "0", "1", "53"], env={"ZARN_LOG": "debug"})
    add(["plan", "0", "1", "53"], env={"ZARN_LOG": "loud"})
    add(["plan", "0", "1", "53", "--log", "off"], env={"ZARN_LOG": "debug"})

    # batch
    add(["batch"], stdin=FIXTURES["requests.txt"])
    add(["batch", "--format", "json"], stdin=FIXTURES["requests.txt"])
    add(["batch", "requests.txt", "more.txt"])
    add(["batch", "requests.txt", "more.txt", "--format", "json"])
    add(["batch", "bom.txt", "-", "--format", "json"], stdin="0 1 53\n")
    add(["batch", "bad_line.txt"])
    add(["batch", "bad_line.txt", "--format", "json"])
    add(["batch", "bad_line.txt", "--keep-going"])
    add(["batch", "fields.txt", "--keep-going"])
    add(["batch", "long_line.txt"])
    add(["batch", "missing.txt", "requests.txt", "--keep-going"])
    add(["batch", "missing.txt", "requests.txt"])
    add(["batch", "."])
    add(["batch", "requests.txt", "--topology", "pair.txt"])
    add(["batch", "--topology", "-"], stdin="0 2\n")
    add(["batch", "requests.txt", "--topology", "-"], stdin="0 2\n")
    add(["batch", "weird\x01name.txt", "requests.txt", "--format", "json"])
    add(["batch", "weird\x01name.txt", "requests.txt"])
    add(["batch", "plan"])
    add(["batch", "bad_line.txt", "--keep-going", "--format", "json"])
    add(["batch", "fields.txt", "requests.txt", "--keep-going", "--format", "json"])

    # decode
    add(["decode", "41800003", "0x40a0008b", "7e800001"])
    add(["decode", "0x70004001", "641c0000", "61980000", "1"])
    add(["decode"], stdin="[41800003, 40a0008b, 7e800001, 43a00000]\n")
    add(["decode", "words.txt"])
    add(["decode"], stdin=FIXTURES["words.txt"])
    add(["decode"], stdin=FIXTURES["bad_words.txt"])
    add(["decode"], stdin="0(0)->1(2) sender=[41800003, 40a0008b, 7e800001, 43a00000, 00000000, "
                          "00000000, 00000000, 00000000, 00000000] receiver=[00000001, 41800003, "
                          "641c0000, 61980000, 64000640, 40a00038, 43a00000, 00000000, 00000000]\n"
                          "1(2)->2(64) sender=[41800003] receiver=[00000001]\n")
    add(["decode"], stdin='{"sender":["41800003","40a0008b"],"receiver":["00000001"]}\n')
    add(["decode", ""])
    add(["decode", "41800003", "# nothing"])
    add(["decode", "41800003", "0xg"])
    add(["decode", "41800003\nzz", "5"])
    add(["decode", "1\n2\n", "3", "zz"])
    add(["decode", "--", "-5"])
    add(["decode", "123456789"])
    add(["decode", "x" * 40])
    # decode's JSON: words alone, and a plan's words with their place, from
    # a plan line, a plan's JSON object and an object without the tiles.
    add(["decode", "--format", "json", "0x70004001", "641c0000", "61980000", "1", "41800003",
         "40a0008b", "7e800001", "43a00000", "64000640"])
    add(["decode", "--format", "json"], stdin="780(1440)->0(0) sender=[41800003, 7e800002, "
                                              "43a00000, 00000000, 00000000, 00000000, 00000000, "
                                              "00000000, 00000000] receiver=[00000001, 41800003, "
                                              "641c0000, 61980000, 64000640, 40a00038, 43a00000, "
                                              "00000000, 00000000]\n")
    add(["decode", "--format", "json"],
        stdin='{"line":1,"sender_logical":0,"receiver_logical":1,"count":53,"sender_physical":0,'
              '"receiver_physical":2,"direction":1,"mux_time":-28,"sender_delay":139,'
              '"receiver_phase":0,"sender":["41800003","40a0008b","7e800001","43a00000"],'
              '"receiver":["00000001"]}\n')
    add(["decode", "--format", "json"],
        stdin='{"sender":["41800003","40a0008b"],"receiver":["00000001"]}\n')

    # encode
    add(["encode", "delay cycles=189", "send words=53 direction=1 base_word=0"])
    add(["encode"], stdin=FIXTURES["mnemonics.txt"])
    add(["encode"], stdin=FIXTURES["bad_mnemonics.txt"])
    for line in ("delay cycles=600000", "dely cycles=1", "delay", "delay cycles=1 cycles=2",
                 "delay cycles", "delay cycles=x", "opening extra", "41800003", "00000005 data",
                 "data", "41800003 data", "40a000bd delay cycles=1", "send words=65 direction=1 base_word=0",
                 "send words=1 direction=1", "send words=1 direction=1 base_word=0 extra=1",
                 "delay_pic a=1 b=2 c=3", "send_off words=4096 direction=7 base_word=2047", ""):
        add(["encode", line])

    # where
    add(["where", "1412", "0"])
    add(["where", "1412", "--format", "json"])
    add(["where", "0", "1", "2", "--format", "json"])
    add(["where", "2000"])
    add(["where", "2000", "--format", "json"])
    add(["where", "65535"])
    add(["where", "65535", "--format", "json"])
    add(["where", "2048", "0"])
    add(["where", "0", "5", "--topology", "pair.txt"])
    add(["where", "0", "--topology", "-"], stdin="1 2\n")
    add(["where", "x"])
    add(["where", "0x584", "0X0", "2000"])
    add(["where"], stdin="# a trace\n0x584, 2000\n5\n")
    add(["where", "--format", "json"], stdin="0x584 65535\n")
    add(["where"], stdin="0x584 0xg\n")

    # map: every metric and format
    for metric in TRANSFER_METRICS:
        for fmt in FORMATS:
            add(["map", "--from", "90", "--metric", metric, "--format", fmt])
            add(["map", "--to", "0", "--metric", metric, "--format", fmt])
    for metric in TOPOLOGY_METRICS:
        for fmt in FORMATS:
            add(["map", "--metric", metric, "--format", fmt])
    add(["map", "--from", "90", "--format", "svg", "--labels"])
    add(["map", "--from", "90", "--format", "svg", "--rows", "0..1", "--positions", "0..3"])
    add(["map", "--to", "0", "--metric", "mux-time", "--rows", "0..1", "--positions", "0..14"])
    add(["map", "--from", "90", "--rows", "22", "--positions", "60..63"])
    add(["map", "--from", "90", "--count", "4148"])
    add(["map", "--from", "90", "--count", "0"])
    add(["map", "--from", "1472"])
    add(["map", "--from", "0", "--topology", "sparse.txt"])
    add(["map", "--from", "0", "--topology", "sparse.txt", "--format", "svg"])
    add(["map", "--from", "0", "--topology", "corners.txt", "--metric", "direction"])
    add(["map", "--from", "0", "--topology", "row23.txt", "--format", "csv"])
    add(["map", "--from", "0", "--topology", "row23.txt", "--format", "json"])
    add(["map", "--from", "1", "--topology", "row23.txt", "--metric", "sender-delay"])
    add(["map", "--metric", "logical", "--topology", "malformed.txt"])
    add(["map", "--metric", "logical", "--rows", "0", "--positions", "0..3", "--labels=false"])
    add(["map", "--metric", "logical", "--rows", "3..2"])
    add(["map", "--metric", "logical", "--positions", "64"])
    add(["map", "--metric", "logical", "--rows", "a..b"])
    add(["map"])
    add(["map", "--from", "1", "--to", "2"])
    add(["map", "--from", "1", "--metric", "speed"])
    add(["map", "--from", "0", "--count", "-0"])
    add(["map", "--count", "--from", "3"])

    # check: each form agreeing, changed words, refusals, records, bare rows
    add(["check"], stdin=PLAN_0_1)
    add(["check", "--format", "json"], stdin=PLAN_0_1)
    add(["check"], stdin=PLAN_0_1 + "  sender          logical 0, physical 0: row 0, position 0\n"
                   "# sender row of 7(194)->0(0)\n41800003  opening\n40a00086  delay cycles=134\n"
                   "7e800001  send words=53 direction=1 base_word=0\n43a00000  closing\n"
                   + "00000000  data\n" * 5 + "# receiver row of 7(194)->0(0)\n00000001  data\n"
                   "41800003  opening\n641c0000  delay_xpic a=112 b=0 c=0\n"
                   "61980000  delay_pic a=51 b=0 c=0\n64000640  delay_xpic a=0 b=0 c=1600\n"
                   "40a00038  delay cycles=56\n43a00000  closing\n" + "00000000  data\n" * 2)
    add(["check"], stdin=PLAN_0_1.replace("40a0008b", "40a0008c"))
    add(["check", "--format", "json"], stdin=PLAN_0_1.replace("40a0008b", "40a0008c"))
    add(["check"], stdin=PLAN_0_1.replace("61980000", "61a80000"))
    add(["check"], stdin=PLAN_0_1.replace("1(2)", "1(3)"))
    add(["check", "--format", "json"], stdin=PLAN_0_1.replace("1(2)", "1(3)"))
    # A plan's object at another count than its rows carry; words as numbers.
    count_52 = ('{"sender_logical":0,"receiver_logical":1,"count":52,"sender":["41800003",'
                '"40a0008b","7e800001","43a00000",0,0,0,0,0],"receiver":[1,1098907651,'
                '"641c0000","61980000","64000640","40a00038","43a00000",0,0]}\n')
    add(["check"], stdin=count_52)
    add(["check"], stdin="0->1 error=Count(0)\n5->5 error=DuplicateTile\n0->1 error=DuplicateTile\n"
                         "1473->1472 error=Tile(1472)\n")
    add(["check", "--format", "json"], stdin='{"sender_logical":5,"receiver_logical":5,"count":0,'
                                             '"error":"DuplicateTile"}\n')
    add(["check", "--topology", "row23.txt"], stdin='0->1 error=Schedule("sender delay")\n')
    add(["check"], stdin="malformed=2:5: COUNT \"-5\" is not a decimal number from 0 to 4294967295\n")
    add(["check", "--format", "json"], stdin='{"line":2,"malformed":"2:5: COUNT \\"-5\\" is not a '
                                             'decimal number from 0 to 4294967295"}\n')
    add(["check"], stdin=ROWS_0_1 + "\n")
    add(["check", "--format", "json"], stdin=ROWS_0_1 + "\n")
    add(["check", "--topology", "sparse.txt"], stdin=ROWS_0_1 + "\n")
    add(["check"], stdin=ROWS_0_1.replace("40a0008b", "40a0012c") + "\n")
    add(["check"], stdin=ROWS_0_1.replace("7e800001", "40a00035") + "\n")
    add(["check", "--format", "json"], stdin=ROWS_0_1.replace("7e800001", "40a00035") + "\n")
    # A word past the receiver row's closing word that is not 0.
    add(["check"], stdin=ROWS_0_1.removesuffix("00000000]") + "00000005]\n")
    add(["check", "requests.txt"])
    add(["check"], stdin=PLAN_0_1 + "hello\n")
    add(["check"], stdin=PLAN_0_1.replace(", 00000000] receiver", "] receiver"))
    add(["check"], stdin='{"sender":["41800003"]}\n')
    add(["check"], stdin="")
    add(["check", "missing.txt"])
    add(["check", "--topology", "-"], stdin="0 2\n")
    # check --format json: each shape of its objects, so that every member its
    # schema describes is shown
    for checked in (PLAN_0_1.replace("61980000", "61a80000"),  # a schedule word and its rule
                    count_52,  # a send word, at the count the object gives
                    # a physical tile not the topology's, and a word not the plan's
                    PLAN_0_1.replace("0(0)", "0(5)").replace("40a0008b", "40a0008c"),
                    PLAN_0_1.replace("1(2)", "1472(2)"),  # the planner refuses the request
                    PLAN_0_1.replace("7e800001", "40a00035"),  # no count: not a plan
                    # refusal lines, which carry no count: the planner's, and one it plans
                    "0->1 error=Count(0)\n0->1 error=DuplicateTile\n",
                    ROWS_0_1.replace("40a0008b", "40a0012c") + "\n",  # a start delay no pair has
                    ROWS_0_1.replace("[00000001", "[00000002") + "\n"):  # the word every plan has
        add(["check", "--format", "json"], stdin=checked)

    # Bad command lines and their messages.
    bad_lines = [
        [], ["route", "0", "1"], ["pln", "0", "1", "53"], ["PLAN", "0", "1", "53"], ["help", "mpa"],
        ["help", "plan", "batch"], ["plan", "x", "1", "53"], ["plan", "0", "-1", "53"],
        ["plan", "65536", "1", "53"], ["plan", "0", "1", "4294967296"], ["plan", "0", "1", "5.0"],
        ["plan", "0", "1", " 53"], ["plan", "+0", "1", "53"], ["plan", "0", "1", ""],
        ["plan", "0", "1", "9" * 41], ["plan", "0", "1\t", "53"], ["plan", "0", "1"], ["plan"],
        ["plan", "0", "1", "53", "4"], ["plan", "0", "1", "53", "--bogus"],
        ["plan", "0", "1", "53", "--explian"], ["plan", "--fromat", "json", "0", "1", "53"],
        ["--bogus"], ["--format", "json", "plan", "0", "1", "53"], ["--explain", "plan"],
        ["--keep-going"], ["--labels"], ["-x"], ["plan", "0", "1", "53", "-x"], ["plan", "---x"],
        ["plan", "0", "1", "53", "--Format", "json"], ["plan", "0", "1", "53", "--format", "xml"],
        ["plan", "0", "1", "53", "--format", "jsno"], ["plan", "0", "1", "53", "--format", "JSON"],
        ["plan", "0", "1", "53", "--format"], ["plan", "0", "1", "53", "--format="],
        ["plan", "0", "1", "53", "--explain=banana"], ["--log", "loud", "plan", "0", "1", "53"],
        ["plan", "0", "1", "53", "--log"], ["plan", "0", "1", "53", "--log="],
        ["plan", "0", "1", "53", "--log", "DeBuG"], ["plan", "++", "0", "1", "53"],
        ["plan", "0", "1", "53", "++"], ["plan", "0", "1", "53", "", "++"],
        ["plan", "0", "1", "53", "--", "++"], ["plan", "0", "1", "53", "--", "--explain"],
        ["--version=1"], ["-h=1"], ["plan", "0", "1", "53", "--help=false"],
        ["plan", "extra", "0", "1", "53", "--help"], ["help", "-h", "plan"],
        ["plan", "1", "2", "3", "--version", "--help"], ["where"], ["where", "65536"],
        ["batch", "--keep-going=x"], ["decode", "--format", "json"], ["map", "--from"],
        ["map", "--from", "x"], ["map", "--to", "65536"], ["map", "--metric"],
        ["map", "--metric", "Logical"], ["map", "--format", "pdf", "--from", "0"],
        ["encode", "--topology", "pair.txt"], ["plan", "0", "1", "53", "--topology"],
        ["plan", "0", "1", "53", "--topology", "--explain"],
        ["plan", "0", "1", "53", "--topology", "/nonexistent/machine"],
        ["plan", "0", "1", "53", "--explain", "--explain"], ["help", "HELP"],
        ["map", "--lables", "--from", "0"], ["map", "--form", "0"], ["batch", "--keep"],
        ["where", "1", "--positions", "0"], ["where", "0x"], ["map", "--from", "90", "--labels"],
        ["map", "--metric", "logical", "--format", "csv", "--labels"],
        ["plan", "0", "1", "0" * 31 + "53"], ["plan", "0", "1", "\uff15"],
    ]
    for args in bad_lines:
        add(args)
    return cases


def run(command, stdin, env, cwd):
    environment = {k: v for k, v in os.environ.items() if k != "ZARN_LOG"}
    environment.update(env)
    done = subprocess.run(command, input=(stdin or "").encode("utf-8"), capture_output=True,
                          env=environment, cwd=cwd, check=False)
    return done.returncode, done.stdout, done.stderr


COMMIT = re.compile(rb"\(git [0-9a-f]+((\\)?-modified)?\)")


def kept(data):
    """What the record holds of an output: the text, or its size and digest."""
    data = COMMIT.sub(b"(git *)", data)
    if len(data) <= INLINE_LIMIT:
        return data.decode("utf-8", errors="surrogateescape")
    return {"bytes": len(data), "sha256": hashlib.sha256(data).hexdigest()}


def python_record(build):
    """Docstrings, reprs and messages of the Python package."""
    script = r'''
import enum, json, pickle, sys, zarn_exchange as zx
out = {}
def doc(name, value):
    if callable(value) or isinstance(value, property):
        out["doc " + name] = getattr(value, "__doc__", None)
for name in sorted(dir(zx._zarn_exchange)):
    value = getattr(zx._zarn_exchange, name)
    doc(name, value)
    if isinstance(value, type):
        for member in sorted(vars(value)):
            if isinstance(value, enum.EnumMeta) and member.startswith("_"):
                continue  # Python's enum machinery, not the package's
            if not member.startswith("__") or member in ("__init__", "__len__", "__eq__"):
                doc(name + "." + member, getattr(value, member))
t = zx.Topology.k410()
out["repr topology"] = repr(t)
out["repr plan"] = repr(t.point_to_point(0, 1, 53))
e = t.explain(90, 136, 1)
out["repr explain"] = [repr(e.sender), repr(e.receiver), repr(e.timing), repr(e.split),
                       repr(e.schedule), repr(e.sender_roles), repr(e.plan), repr(e.error)]
out["repr explanation"] = [repr(e), repr(t.explain(0, 1472, 53)), repr(t.explain(3, 3, 53))]
timings, timing_errors = t.timing_many([0, 1], [1, 1])
out["timing_many"] = [str(timings.dtype), repr(timings.tolist()), repr(timing_errors.tolist())]
out["repr decoded"] = [repr(zx.decode_word(w)) + " " + str(zx.decode_word(w)) + " " +
                       repr(zx.decode_word(w).fields) for w in (0x41800003, 0x7e800001, 0x70004001, 5)]
out["ERROR_NAMES"] = list(zx.ERROR_NAMES)
errors = []
for request in ((0, 0, 53), (0, 1472, 53), (0, 1, 0), (65535, 0, 1)):
    try:
        t.point_to_point(*request)
    except zx.ExchangeError as refused:
        errors.append([str(refused), refused.index, refused.name, refused.value, refused.message])
for table in ([1440, 0, 0], [0, 4000], []):
    try:
        zx.Topology.from_table(table)
    except zx.TopologyError as refused:
        errors.append([str(refused), str(refused.reason), refused.index, refused.physical,
                       refused.first_index])
for call in (lambda: zx.encode_send(64, 1, 0), lambda: zx.validate_count(0),
             lambda: t.plan_many([0, 1], [1], [53]), lambda: zx.delay(-1),
             lambda: zx.delay("x"), lambda: t.point_to_point(65536, 0, 1),
             lambda: t.plan_many([0], [1], [53], out=(None, None, None)),
             lambda: t.plan_many(None, [1], [53]), lambda: zx.Topology.from_table("012")):
    try:
        call()
    except Exception as refused:
        errors.append([type(refused).__name__, str(refused)])
out["errors"] = errors
print(json.dumps(out, indent=1, sort_keys=True))
'''
    environment = dict(os.environ, PYTHONPATH=str(Path(build) / "python"))
    done = subprocess.run(["/usr/bin/python3", "-c", script], capture_output=True,
                          env=environment, check=False)
    # Kept whole, as data, so that a difference shows where it is.
    shown = json.loads(done.stdout) if done.returncode == 0 else kept(done.stdout)
    return {"status": done.returncode, "stdout": shown, "stderr": kept(done.stderr)}


def record(build):
    build = Path(build).resolve()
    tool = str(build / "tools" / "zarn-exchange")
    entries = []
    with tempfile.TemporaryDirectory() as scratch:
        for name, content in FIXTURES.items():
            Path(scratch, name).write_bytes(content.encode("utf-8"))
        status, out, err = run([str(build / "examples" / "mixed_timing")], None, {}, scratch)
        entries.append({"case": ["mixed_timing"], "status": status, "stdout": kept(out),
                        "stderr": kept(err)})
        for name in ("zarn-exchange.1", "zarn-exchange.bash"):
            entries.append({"case": ["file", name], "status": 0,
                            "stdout": kept((build / "tools" / name).read_bytes()), "stderr": ""})
        for c in tool_cases():
            status, out, err = run([tool] + c["args"], c["stdin"], c["env"], scratch)
            key = ["zarn-exchange"] + c["args"]
            if c["stdin"] is not None:
                key += ["< " + c["stdin"]]
            if c["env"]:
                key += ["env " + json.dumps(c["env"], sort_keys=True)]
            entries.append({"case": key, "status": status, "stdout": kept(out), "stderr": kept(err)})
    if (build / "python").is_dir():
        entries.append(dict({"case": ["python"]}, **python_record(build)))
    return entries


def shown(entry):
    lines = ["$ " + " ".join(json.dumps(part) for part in entry["case"]),
             "status " + str(entry["status"])]
    for stream in ("stdout", "stderr"):
        value = entry[stream]
        if isinstance(value, dict) and "sha256" in value:
            lines.append(f"{stream}: {value['bytes']} bytes, sha256 {value['sha256']}")
        elif not isinstance(value, str):
            lines.append(stream + ":")
            lines += ["  " + line for line in json.dumps(value, indent=1, sort_keys=True).split("\n")]
        else:
            lines.append(stream + ":")
            lines += ["  " + line for line in value.split("\n")]
    return lines


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("record", "check"):
        print(__doc__, file=sys.stderr)
        return 2
    mode, build, expected_path = sys.argv[1:]
    entries = record(build)
    if mode == "record":
        with open(expected_path, "w", encoding="utf-8") as out:
            for entry in entries:
                out.write(json.dumps(entry, ensure_ascii=True) + "\n")
        print(f"recorded {len(entries)} cases in {expected_path}")
        return 0
    with open(expected_path, encoding="utf-8") as recorded:
        expected = [json.loads(line) for line in recorded]
    want = {json.dumps(e["case"]): e for e in expected}
    if not (Path(build) / "python").is_dir():
        want.pop(json.dumps(["python"]), None)  # a build without the Python package
    got = {json.dumps(e["case"]): e for e in entries}
    failures = 0
    for key in want.keys() | got.keys():
        if want.get(key) == got.get(key):
            continue
        failures += 1
        before = shown(want[key]) if key in want else ["(not recorded)"]
        after = shown(got[key]) if key in got else ["(no longer run)"]
        sys.stdout.write("\n".join(difflib.unified_diff(before, after, "recorded", "now",
                                                        lineterm="")) + "\n\n")
    if failures:
        print(f"{failures} of {len(want)} recorded cases differ; if the change is meant, "
              f"record them again: {sys.argv[0]} record BUILD_DIR {expected_path}")
        return 1
    print(f"all {len(want)} recorded cases agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
