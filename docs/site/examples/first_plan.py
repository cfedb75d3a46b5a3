"""Plans one transfer on the K410 layout, then every pair at once into numpy arrays."""

import numpy as np

import zarn_exchange as zx

topology = zx.Topology.k410()

# 53 words from logical tile 90 to logical tile 136.
plan = topology.point_to_point(90, 136, 53)
print("sender row:", " ".join(f"{word:08x}" for word in plan.sender))

# Why the words are what they are, as `zarn-exchange plan 90 136 53 --explain` shows it.
why = topology.explain(90, 136, 53)
print("sender delay", why.timing.sender_delay, "direction", why.timing.direction)

# A refusal raises ExchangeError, a ValueError with the variant and the tool's sentence.
try:
    topology.point_to_point(90, 1472, 53)
except zx.ExchangeError as error:
    print(f"refused: {error} ({error.message})")

# Every request of an array at once; errors holds -1 where planned.
senders = np.array([90, 90, 1471], dtype=np.uint16)
receivers = np.array([136, 1472, 0], dtype=np.uint16)
counts = np.array([53, 53, 1], dtype=np.uint32)
plans, errors = topology.plan_many(senders, receivers, counts)
print("plans:", plans.shape, "errors:", [zx.ERROR_NAMES[e] for e in errors])
print("first sender row:", " ".join(f"{word:08x}" for word in plans[0, 0]))
