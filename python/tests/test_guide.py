"""The documentation site's Python: the guide's script prints what the guide
shows, and the package's own docstring example runs as written."""

import contextlib
import doctest
import io
import runpy
from pathlib import Path

import zarn_exchange

EXAMPLES = Path(__file__).resolve().parents[2] / "docs" / "site" / "examples"


def test_the_guides_script_prints_what_the_guide_shows():
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        runpy.run_path(str(EXAMPLES / "first_plan.py"), run_name="__main__")
    assert printed.getvalue() == (EXAMPLES / "first_plan.py.out").read_text(encoding="utf-8")


def test_the_packages_docstring_example_runs():
    failures, tried = doctest.testmod(zarn_exchange, verbose=False, report=True)
    assert tried > 0 and failures == 0
