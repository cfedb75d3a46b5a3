"""What planning costs from Python, beside what it costs in C++, in one run.

Each repetition runs, one right after the other:
  cpp        planner_bench's BM_PointToPoint_AllPairs_Count53 (its per-plan time)
  out        Topology.plan_many over all 2,165,312 ordered K410 pairs, count 53,
             into arrays allocated and touched beforehand (out=)
  fresh      the same into new arrays: the 156 MB of plans cost their page faults
  call       one Topology.point_to_point(0, 1, 53) call, as timeit measures it,
             and the same by keywords
  sender     one read of plan.sender, and of plan.receiver
  yardsticks the trivial pybind11 calls of the same shape, timed right beside
             them: Topology._noop(0, 1, 53), the same three arguments as
             pybind11 itself converts them and no result (also by keywords);
             len(topology), a call without arguments (which builds older than
             _noop have too); timing.direction, a pybind11 property of an int
  timing     Topology.timing_many over the same pairs, into arrays made beforehand
  explain    one Topology.explain() per pair, reading its timing, over the first
             EXPLAINED pairs: what timing_many spares a histogram over all pairs
and prints the median (min .. max) of each, the ratio of the medians of out
and cpp, and each single call's ratio to its yardstick, taken in each
repetition and shown as median (min .. max) over them. Times are the
process's CPU time, as Google Benchmark's per-plan counter is, so that a
shared machine's other work does not count. Raw figures go to
RESULTS/python.json.

Usage: plan_many_bench.py BUILD RESULTS REPETITIONS (the package on PYTHONPATH).
Without BUILD/bench/planner_bench (a build without the benchmarks) the C++
figure is left out.
"""

import json
import statistics
import subprocess
import sys
import time
import timeit
from pathlib import Path

import numpy as np

import zarn_exchange as zx

CALLS_PER_REPETITION = 5
SINGLE_CALLS = 200_000
EXPLAINED = 100_000


def all_pairs():
    tiles = np.arange(zx.K410_TILES, dtype=np.uint16)
    senders = np.repeat(tiles, len(tiles))
    receivers = np.tile(tiles, len(tiles))
    distinct = senders != receivers
    return senders[distinct], receivers[distinct]


def cpp_per_plan(planner_bench):
    """ns per plan of the C++ benchmark, one run of it."""
    run = subprocess.run([str(planner_bench), "--benchmark_filter=^BM_PointToPoint_AllPairs_Count53$",
                          "--benchmark_format=json"], check=True, capture_output=True, text=True)
    return json.loads(run.stdout)["benchmarks"][0]["per_plan"] * 1e9


def per_plan(plan, n):
    """ns per plan over a few calls of `plan`."""
    start = time.process_time()
    for _ in range(CALLS_PER_REPETITION):
        plan()
    return (time.process_time() - start) / CALLS_PER_REPETITION / n * 1e9


def spread(values):
    return f"{statistics.median(values):.2f} ({min(values):.2f} .. {max(values):.2f})"


def single_calls(topology):
    """Each single call timed, by name, and the yardsticks among them."""
    plan = topology.point_to_point(0, 1, 53)
    calls = {
        "call": "topology.point_to_point(0, 1, 53)",
        "call_keywords": "topology.point_to_point(sender=0, receiver=1, count=53)",
        "sender": "plan.sender",
        "receiver": "plan.receiver",
        "len": "len(topology)",
        "property": "timing.direction",
    }
    if hasattr(topology, "_noop"):
        calls["noop"] = "topology._noop(0, 1, 53)"
        calls["noop_keywords"] = "topology._noop(sender=0, receiver=1, count=53)"
    names = {"topology": topology, "plan": plan, "timing": topology.explain(0, 1, 53).timing}
    return calls, names


# Each single call's ratio to its yardstick: (figure, yardstick, what it shows).
RATIOS = [
    ("call", "noop", "point_to_point(0, 1, 53) against _noop(0, 1, 53)"),
    ("call_keywords", "noop_keywords", "the same by keywords against _noop's"),
    ("call", "len", "point_to_point(0, 1, 53) against len(topology)"),
    ("noop", "len", "_noop(0, 1, 53) against len(topology)"),
    ("sender", "property", "plan.sender against timing.direction"),
    ("receiver", "property", "plan.receiver against timing.direction"),
]


def main(build, results, repetitions):
    topology = zx.Topology.k410()
    senders, receivers = all_pairs()
    n = len(senders)
    counts = np.full(n, 53, dtype=np.uint32)
    plans = np.ones((n, 2, zx.ROW_WORDS), dtype=np.uint32)  # touched: its pages are there
    errors = np.ones(n, dtype=np.int8)

    def into_out():
        topology.plan_many(senders, receivers, counts, out=(plans, errors))

    def into_fresh():
        topology.plan_many(senders, receivers, counts)

    timings, timing_errors = topology.timing_many(senders[:1], receivers[:1])
    timings = np.ones(n, dtype=timings.dtype)
    timing_errors = np.ones(n, dtype=np.int8)

    def timing_into_out():
        topology.timing_many(senders, receivers, out=(timings, timing_errors))

    explained = list(zip(senders[:EXPLAINED].tolist(), receivers[:EXPLAINED].tolist()))

    def explain_each():
        for sender, receiver in explained:
            topology.explain(sender, receiver, 53).timing

    calls, names = single_calls(topology)
    planner_bench = build / "bench" / "planner_bench"
    into_out()
    figures = {name: [] for name in ["cpp", "out", "fresh", *calls, "timing", "explain"]}
    for repetition in range(repetitions):
        if planner_bench.exists():
            figures["cpp"].append(cpp_per_plan(planner_bench))
        figures["out"].append(per_plan(into_out, n))
        figures["fresh"].append(per_plan(into_fresh, n))
        # One right after the other, in the other order every other repetition.
        for name in list(calls)[::-1 if repetition % 2 else 1]:
            seconds = timeit.timeit(calls[name], globals=names, timer=time.process_time,
                                    number=SINGLE_CALLS)
            figures[name].append(seconds / SINGLE_CALLS * 1e9)
        figures["timing"].append(per_plan(timing_into_out, n))
        start = time.process_time()
        explain_each()
        figures["explain"].append((time.process_time() - start) / len(explained) * 1e9)
    assert (errors == -1).all() and tuple(plans[0, 0]) == topology.point_to_point(0, 1, 53).sender
    assert (timing_errors == -1).all() and timings["mux_time"].max() == 112

    (results / "python.json").write_text(json.dumps(figures, indent=1))
    if figures["cpp"]:
        print(f"C++ point_to_point, all pairs, count 53: {spread(figures['cpp'])} ns per plan")
    print(f"plan_many, all pairs, count 53, out=:    {spread(figures['out'])} ns per plan")
    print(f"plan_many, the same into new arrays:     {spread(figures['fresh'])} ns per plan")
    print(f"point_to_point(0, 1, 53), one call:      {spread(figures['call'])} ns")
    print(f"  the same by keywords:                  {spread(figures['call_keywords'])} ns")
    print(f"plan.sender, one read:                   {spread(figures['sender'])} ns")
    print(f"plan.receiver, one read:                 {spread(figures['receiver'])} ns")
    for name, text in [("noop", "_noop(0, 1, 53), one call"), ("noop_keywords", "  the same by keywords"),
                       ("len", "len(topology), one call"), ("property", "timing.direction, one read")]:
        if figures.get(name):
            print(f"{text + ':':41}{spread(figures[name])} ns")
    print(f"timing_many, all pairs, out=:            {spread(figures['timing'])} ns per pair")
    print(f"explain() per pair, its timing:          {spread(figures['explain'])} ns per pair")
    if figures["cpp"]:
        ratio = statistics.median(figures["out"]) / statistics.median(figures["cpp"])
        print(f"plan_many with out= against C++, ratio of medians: {ratio:.2f}")
    print("single calls against their yardsticks, ratio in each repetition:")
    for figure, yardstick, text in RATIOS:
        if figures.get(figure) and figures.get(yardstick):
            ratios = [a / b for a, b in zip(figures[figure], figures[yardstick])]
            print(f"  {text + ':':58}{spread(ratios)}")


if __name__ == "__main__":
    main(Path(sys.argv[1]), Path(sys.argv[2]), int(sys.argv[3]))
