"""Builds the extension with the project's CMake build, for the interpreter
that runs this: CMake owns the library's source list and its warnings, so
there is no second list here to keep in step.

ZARN_EXCHANGE_BUILT_EXTENSION names an extension module that the project's
CMake build has made already (python/zarn_exchange/_zarn_exchange*.so in a
build folder configured with ZARN_EXCHANGE_BUILD_PYTHON=ON for the same
interpreter): it is packaged as it is, without building it again."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version():
    """The version that CMakeLists.txt gives the project."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(zarn_exchange\s+VERSION\s+([0-9.]+)", text).group(1)


def pybind11_cmake_dir():
    """Where pybind11's CMake package is, when its Python package says so."""
    try:
        import pybind11
    except ImportError:
        return None
    return pybind11.get_cmake_dir()


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        built = os.environ.get("ZARN_EXCHANGE_BUILT_EXTENSION")
        if built:
            shutil.copyfile(built, target)
            return
        build_dir = Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DZARN_EXCHANGE_BUILD_PYTHON=ON",
            "-DZARN_EXCHANGE_BUILD_TESTS=OFF",
            "-DZARN_EXCHANGE_BUILD_TOOLS=OFF",
            "-DZARN_EXCHANGE_BUILD_EXAMPLES=OFF",
            "-DZARN_EXCHANGE_INSTALL=OFF",
            f"-DPython_EXECUTABLE={sys.executable}",
        ]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        cmake_dir = pybind11_cmake_dir()
        if cmake_dir:
            configure.append(f"-Dpybind11_DIR={cmake_dir}")
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "_zarn_exchange",
                        "--parallel", str(os.cpu_count() or 1)], check=True)
        built = next((build_dir / "python" / "zarn_exchange").glob("_zarn_exchange*"))
        shutil.copyfile(built, target)


setup(
    version=project_version(),
    ext_modules=[Extension("zarn_exchange._zarn_exchange", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
