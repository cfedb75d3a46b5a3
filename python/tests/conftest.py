import pytest

import zarn_exchange as zx


@pytest.fixture(scope="session")
def k410():
    return zx.Topology.k410()
