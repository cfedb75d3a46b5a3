"""The free functions and explanations, on the values that tell their rules apart."""

import doctest

import pytest

import zarn_exchange as zx


@pytest.mark.parametrize("call, word", [
    (lambda: zx.delay(56), 0x40A00038),
    (lambda: zx.delay(524288), 0x40A00000),
    (lambda: zx.delay_pic(127, 1, 0x3FFFF), 0x63FFFFFF),
    (lambda: zx.delay_pic(95, 0, 0), 0x62F80000),
    (lambda: zx.delay_xpic(0, 0, 1600), 0x64000640),
    (lambda: zx.delay_xpic(4096, 2, 8192), 0x64000000),
    (lambda: zx.encode_send(52, 1, 0), 0x7E800001),
    (lambda: zx.encode_send(63, 7, 0x3FFFF), 0x7FFFFFFF),
    (lambda: zx.send_off(64, 2, 0), 0x70004002),
    (lambda: zx.send_off(4095, 7, 0x7FF), 0x77EFFFFF),
], ids=["delay", "delay_drops_high_bits", "delay_pic_full", "delay_pic", "delay_xpic",
        "delay_xpic_drops_high_bits", "send", "send_full", "send_off_split_count", "send_off_full"])
def test_encoders(call, word):
    assert call() == word


# Each says what a user meets first (the encoders drop the high bits of an
# operand), and its example holds.
@pytest.mark.parametrize("function, says", [
    (zx.delay, "drops the\nrest"),
    (zx.delay_pic, "drops the\nrest"),
    (zx.delay_xpic, "drops the\nrest"),
    (zx.send_off, "drops the\nrest"),
    (zx.k410_logical_to_physical, "no tiles of the layout"),
    (zx.Topology.timing_many, "no explain() per pair"),
], ids=lambda f: getattr(f, "__name__", None))
def test_docstring_says_it_and_its_example_holds(function, says):
    assert says in function.__doc__
    runner = doctest.DocTestRunner()
    for test in doctest.DocTestFinder().find(function, function.__name__, globs={}):
        runner.run(test)
    failed, attempted = runner.summarize(verbose=False)
    assert failed == 0 and attempted >= 2  # the import, then at least one example


def test_validate_count_accepts_its_range():
    assert zx.validate_count(zx.MIN_COUNT) is None
    assert zx.validate_count(zx.MAX_COUNT) is None


@pytest.mark.parametrize("source, destination, displacement, direction, mux_time", [
    (0, 2, 2, 1, -28),
    (194, 0, 1, 1, -23),
    (1440, 0, -47, 2, 112),
    (1, 1412, 1, 1, -78),
    (1412, 1, -1, 2, 20),
    (63, 1408, 1, 1, -57),
    (2016, 0, -47, 2, 130),
    (3488, 0, -47, 2, 112),
], ids=["report_first", "report_last", "largest_mux_time", "smallest_mux_time", "folded_column",
        "edge_column", "beyond_layout", "bit_11_ignored"])
def test_route(source, destination, displacement, direction, mux_time):
    assert zx.route_displacement(source, destination) == displacement
    assert zx.direction(source, destination) == direction
    assert zx.time_to_mux(source, destination) == mux_time


@pytest.mark.parametrize("logical, physical", [(0, 0), (2, 64), (45, 1410), (46, 1409), (90, 1), (1471, 63)])
def test_k410_numbering(k410, logical, physical):
    assert zx.k410_logical_to_physical(logical) == physical
    assert k410.logical(physical) == logical


def test_logical_of_a_tile_not_placed(k410):
    assert k410.logical(1472) is None
    assert zx.Topology([5]).logical(0) is None


@pytest.mark.parametrize("word, format, fields, text", [
    (0x41800003, "opening", {}, "41800003  opening"),
    (0x40A0008B, "delay", {"cycles": 139}, "40a0008b  delay cycles=139"),
    (0x61980000, "delay_pic", {"a": 51, "b": 0, "c": 0}, "61980000  delay_pic a=51 b=0 c=0"),
    (0x7E800001, "send", {"words": 53, "direction": 1, "base_word": 0},
     "7e800001  send words=53 direction=1 base_word=0"),
    (0x70004002, "send_off", {"words": 65, "direction": 2, "base_word": 0},
     "70004002  send_off words=65 direction=2 base_word=0"),
    (0x77EFFFFF, "send_off", {"words": 4096, "direction": 7, "base_word": 0x7FF},
     "77efffff  send_off words=4096 direction=7 base_word=2047"),
    (0xFFFFFFFF, "data", {}, "ffffffff  data"),
])
def test_decode_word(word, format, fields, text):
    decoded = zx.decode_word(word)
    assert (decoded.word, decoded.format, decoded.fields, str(decoded)) == (word, format, fields, text)


def test_explain_a_plan(k410):
    why = k410.explain(780, 1, 1)
    assert why.plan == k410.point_to_point(780, 1, 1) and why.error is None
    assert (why.sender.physical, why.sender.row, why.sender.position) == (1440, 22, 32)
    assert (why.receiver.logical, why.receiver.physical) == (1, 2)
    assert (why.timing.sender_delay, why.timing.direction, why.trailing_delay) == (0, 2, 3)
    assert (why.split.send_words, why.split.send_off_words) == (1, 0)
    assert why.schedule == zx.ReceiverSchedule.UpTo51
    role = zx.WordRole
    assert why.sender_roles[:6] == (role.Opening, role.StartDelay, role.FirstPacket, role.TrailingDelay,
                                    role.Closing, role.Unused)


def test_explain_a_refusal(k410):
    why = k410.explain(0, 1472, 53)
    assert why.plan is None
    assert isinstance(why.error, zx.ExchangeError) and str(why.error) == "Tile(1472)"
    assert why.sender.physical == 0 and why.receiver is None and why.timing is None
    assert not why.sender_not_found
    assert set(why.sender_roles) == {zx.WordRole.Unused}


def test_explain_keeps_the_timing_of_a_start_delay_that_does_not_fit():
    why = zx.Topology([1504, 0]).explain(0, 1, 53)
    assert why.error.name == "Schedule" and why.timing.mux_time == 114 and why.timing.sender_delay == -3
