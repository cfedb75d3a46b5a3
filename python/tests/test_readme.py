"""The README's Python example, run as it stands there."""

import logging
import re
from pathlib import Path

README = Path(__file__).resolve().parents[2] / "README.md"


def test_readme_example(caplog):
    text = README.read_text(encoding="utf-8")
    found = re.search(r"<!-- python-example -->\n```python\n(.*?)```\n<!-- /python-example -->", text, re.S)
    assert found, "README.md has no block between <!-- python-example --> and <!-- /python-example -->"
    root = logging.getLogger()
    handlers, level = list(root.handlers), logging.getLogger("zarn_exchange").level
    try:
        exec(compile(found.group(1), str(README), "exec"), {"__name__": "readme_example"})
    finally:
        for handler in root.handlers[len(handlers):]:
            root.removeHandler(handler)
        logging.getLogger("zarn_exchange").setLevel(level)
    logged = [(r.getMessage(), r.sender_logical) for r in caplog.records if r.name == "zarn_exchange"]
    assert logged == [("assembled point-to-point exchange", 7)]
