"""Builds the package's extension with the project's own CMake build, so that it is the
same engine, with the same compiler flags, as the programs'."""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = pathlib.Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, extension):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DRAVLEK_PYTHON=ON", "-DRAVLEK_TESTS=OFF", "-DRAVLEK_BENCHMARKS=OFF",
                     "-DPython3_EXECUTABLE=" + sys.executable]
        try:
            import pybind11
            configure.append("-Dpybind11_DIR=" + pybind11.get_cmake_dir())
        except ImportError:
            pass  # CMake finds Debian's pybind11-dev on its own
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        subprocess.run(["cmake", "--build", str(build), "--target", "_engine", "-j", jobs],
                       check=True)
        built = build / "python" / "ravlek" / pathlib.Path(self.get_ext_filename("_engine")).name
        target = pathlib.Path(self.get_ext_fullpath(extension.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


def suite_version():
    """The version project() sets in CMakeLists.txt, the one every program prints."""
    text = (SOURCE / "CMakeLists.txt").read_text()
    return re.search(r"project\(ravlek\b[^)]*\bVERSION\s+([0-9.]+)", text).group(1)


setup(version=suite_version(), ext_modules=[Extension("ravlek._engine", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
