"""Builds the extension quenmir._quenmir from the C++ core, the solver layer,
the host-free argument layers and the Python gateway, with the flags that keep every bit of
the results: no contraction into FMA, no fast-math."""
import glob
import os
import re

import numpy
from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup

root = os.path.dirname(os.path.abspath(__file__))


def host_flags():
    """The one flag set of every host build: QUENMIR_HOST_CXXFLAGS in
    gateway/host_build.mk, which CMake and the Octave builds read too."""
    with open(os.path.join(root, "gateway", "host_build.mk"), encoding="utf-8") as make:
        line = re.search(r"^QUENMIR_HOST_CXXFLAGS\s*:=\s*(.*)$", make.read(), re.MULTILINE).group(1)
    return line.split()


def project_version():
    """The one version: project(quenmir VERSION ...) in CMakeLists.txt."""
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as cmake:
        return re.search(r"project\(quenmir VERSION ([0-9.]+)", cmake.read()).group(1)


def relative(pattern):
    return sorted(os.path.relpath(path, root) for path in glob.glob(os.path.join(root, pattern)))


# The core, the solver layer and every host-free file of the gateway; the MEX entry points
# include a host's headers and stay out.
sources = relative("chain/*.cpp") + relative("solver/*.cpp") + [
    path for path in relative("gateway/*.cpp") if not path.endswith("_mex.cpp")
] + ["gateway/python/python_refusal.cpp", "gateway/python/quenmir_python.cpp", "gateway/python/solver_binding.cpp",
      "gateway/python/toolkit_binding.cpp"]

extension = Pybind11Extension(
    "quenmir._quenmir",
    sources,
    include_dirs=[root, numpy.get_include()],
    define_macros=[("QUENMIR_VERSION", '"%s"' % project_version())],
    extra_compile_args=host_flags(),
    cxx_std=17,
)

# Build folders out of the way of the CMake build in build/.
setup(ext_modules=[extension], options={"build": {"build_base": "build-python"}})
