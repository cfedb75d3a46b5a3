"""The package as the source tree holds it, before and after a build there."""

import importlib.machinery
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import zarn_exchange as zx

SOURCE = Path(__file__).resolve().parents[1]


def test_unbuilt_package_says_what_to_do(tmp_path):
    shutil.copytree(SOURCE / "zarn_exchange", tmp_path / "zarn_exchange",
                    ignore=shutil.ignore_patterns("_zarn_exchange*.so", "_zarn_exchange*.pyd"))
    done = subprocess.run([sys.executable, "-c", "import zarn_exchange"], cwd=tmp_path,
                          capture_output=True, text=True, check=False, env={"PYTHONDONTWRITEBYTECODE": "1"})
    assert done.returncode == 1
    last = done.stderr.strip().splitlines()[-1]
    assert last.startswith("ImportError: zarn_exchange in ") and "no extension module _zarn_exchange" in last
    assert "circular import" not in done.stderr


def test_module_built_in_place_is_ignored_by_git():
    if not (SOURCE.parent / ".git").exists() or shutil.which("git") is None:
        pytest.skip("not a git checkout")
    built = [Path(zx._zarn_exchange.__file__).name] + [
        "_zarn_exchange" + suffix for suffix in importlib.machinery.EXTENSION_SUFFIXES]
    paths = [str(Path("python", "zarn_exchange", name)) for name in built]
    done = subprocess.run(["git", "check-ignore", "--no-index", *paths], cwd=SOURCE.parent,
                          capture_output=True, text=True, check=False)
    assert sorted(done.stdout.split()) == sorted(paths), done.stderr
