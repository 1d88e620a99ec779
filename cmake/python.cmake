# -DRUNZELK_PYTHON=ON: the Python module zelk, built with pybind11 for
# Debian's python3 (the one with numpy) unless -DPython3_EXECUTABLE names
# another. What it needs missing switches the module off with a message;
# the rest of the build is the same either way. Sets RUNZELK_PYTHON_MODULE.
set(RUNZELK_PYTHON_MODULE OFF)
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH
    "The Python the module zelk is built for")
endif()
find_package(Python3 COMPONENTS Interpreter Development.Module)
set(_zelk_python_missing "")
if(NOT Python3_FOUND)
  set(_zelk_python_missing "Python 3 with its headers (Debian python3-dev)")
else()
  find_package(pybind11 CONFIG QUIET)
  execute_process(COMMAND ${Python3_EXECUTABLE} -c "import numpy"
    RESULT_VARIABLE _zelk_numpy OUTPUT_QUIET ERROR_QUIET)
  if(NOT pybind11_FOUND)
    set(_zelk_python_missing "pybind11 (Debian pybind11-dev)")
  elseif(NOT _zelk_numpy EQUAL 0)
    set(_zelk_python_missing
      "numpy for ${Python3_EXECUTABLE} (Debian python3-numpy)")
  endif()
endif()
if(_zelk_python_missing STREQUAL "")
  set(RUNZELK_PYTHON_MODULE ON)
  # The module is a shared object: the library it links goes in with it.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  message(STATUS "Python module zelk: for ${Python3_EXECUTABLE}")
else()
  message(WARNING "RUNZELK_PYTHON: ${_zelk_python_missing} not found, the "
    "Python module zelk is not built")
endif()
