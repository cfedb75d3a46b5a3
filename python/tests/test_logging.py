"""The planner's DEBUG event in Python's logging, and its absence."""

import logging

import numpy as np
import pytest

import zarn_exchange as zx

FIELDS = ("sender_logical", "receiver_logical", "count")


@pytest.fixture
def logger():
    logger = logging.getLogger("zarn_exchange")
    level = logger.level
    yield logger
    logger.disabled = False
    logging.disable(logging.NOTSET)
    logger.setLevel(level)
    zx.Topology([0, 1]).point_to_point(0, 1, 1)  # lets the library follow the level back


def events(records):
    return [(r.levelno, r.getMessage(), tuple(getattr(r, name) for name in FIELDS))
            for r in records if r.name == "zarn_exchange"]


def test_debug_records_each_plan(k410, logger, caplog):
    caplog.set_level(logging.DEBUG, logger="zarn_exchange")
    k410.point_to_point(0, 1, 53)
    with pytest.raises(zx.ExchangeError):
        k410.point_to_point(0, 0, 53)  # refused: no event
    k410.explain(7, 0, 53)
    k410.plan_many(np.array([2, 3]), np.array([3, 3]), np.array([5, 5]))  # without the GIL
    message = "assembled point-to-point exchange"
    assert events(caplog.records) == [(logging.DEBUG, message, (0, 1, 53)),
                                      (logging.DEBUG, message, (7, 0, 53)),
                                      (logging.DEBUG, message, (2, 3, 5))]
    assert zx._logging_sink_installed()


# Each way of turning DEBUG off for the logger, after it was on.
DEBUG_OFF = {
    "level_info": lambda logger: logger.setLevel(logging.INFO),
    "level_warning": lambda logger: logger.setLevel(logging.WARNING),
    "logger_disabled": lambda logger: setattr(logger, "disabled", True),
    "logging_disabled": lambda logger: logging.disable(logging.DEBUG),
}


@pytest.mark.parametrize("turn_off", DEBUG_OFF.values(), ids=DEBUG_OFF.keys())
def test_no_sink_when_debug_is_off(k410, logger, caplog, turn_off):
    caplog.set_level(logging.DEBUG, logger="zarn_exchange")
    k410.point_to_point(0, 1, 53)
    assert zx._logging_sink_installed()
    turn_off(logger)
    caplog.clear()
    k410.point_to_point(0, 1, 53)
    k410.plan_many([0], [1], [53])
    assert events(caplog.records) == []
    assert not zx._logging_sink_installed()


def test_plans_the_same_with_and_without_records(k410, logger):
    logger.setLevel(logging.WARNING)
    quiet = k410.plan_many(np.arange(100), np.arange(1, 101), np.full(100, 53))
    logger.setLevel(logging.DEBUG)
    logged = k410.plan_many(np.arange(100), np.arange(1, 101), np.full(100, 53))
    np.testing.assert_array_equal(quiet[0], logged[0])
    np.testing.assert_array_equal(quiet[1], logged[1])
