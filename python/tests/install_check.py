"""pip installs the package offline, as a user would: a copy of the source
tree, a virtual environment that sees the system's packages, and
`pip install --no-build-isolation --no-index .`; then the installed package
plans, and carries its stubs. The extension module is the one the build
folder holds already (setup.py's ZARN_EXCHANGE_BUILT_EXTENSION), so that the
library is not compiled once more on every run.

Usage: install_check.py SOURCE_DIR WORK_DIR EXTENSION (run with the
interpreter the extension is built for)."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

CHECK = """
import pathlib, zarn_exchange as zx
assert zx.__file__.startswith(sys.prefix), zx.__file__
plan = zx.Topology.k410().point_to_point(0, 1, 53)
assert plan.sender[1] == 0x40A0008B, plan
package = pathlib.Path(zx.__file__).parent
assert (package / "py.typed").exists() and (package / "_zarn_exchange.pyi").exists()
print("installed", zx.__version__, "in", package)
"""

# The stubs of the installed package hold with the allowlist it carries.
STUBTEST = """
import pathlib, subprocess, sys, zarn_exchange as zx
allowlist = pathlib.Path(zx.__file__).with_name("stubtest_allowlist.txt")
subprocess.run([sys.executable, "-m", "mypy.stubtest", "zarn_exchange", "--allowlist", str(allowlist)], check=True)
"""


def main(source, work, extension):
    if work.exists():
        shutil.rmtree(work)
    tree = work / "source"
    shutil.copytree(source, tree, ignore=shutil.ignore_patterns(
        ".git", "build", "*.egg-info", "__pycache__"))
    env = work / "env"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(env)], check=True)
    python = env / "bin" / "python"
    subprocess.run([str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index", "."],
                   cwd=tree, check=True,
                   env={**os.environ, "ZARN_EXCHANGE_BUILT_EXTENSION": str(extension)})
    # Away from the source tree, so that only the installed package can be imported.
    subprocess.run([str(python), "-c", "import sys\n" + CHECK], cwd=work, check=True)
    subprocess.run([str(python), "-c", STUBTEST], cwd=work, check=True,
                   env={**os.environ, "MYPY_CACHE_DIR": str(work / "mypy_cache")})


if __name__ == "__main__":
    main(Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3]))
