# The Python package (python/): built when pybind11 and Python's headers are found, or
# required with -DRAVLEK_PYTHON=ON; -DRAVLEK_PYTHON=OFF never builds it. Not under the
# sanitizers, whose runtime an interpreter does not load.
set(RAVLEK_PYTHON AUTO CACHE STRING "Build the Python package: AUTO (when found), ON or OFF")
set_property(CACHE RAVLEK_PYTHON PROPERTY STRINGS AUTO ON OFF)
set(RAVLEK_PYTHON_FOUND OFF)

# The interpreter: Python3_EXECUTABLE when given, else the first python3 (on PATH, then the
# system's) that has numpy, which the package needs at run time.
function(ravlek_find_python_with_numpy)
  if(Python3_EXECUTABLE)
    return()
  endif()
  find_program(pathPython NAMES python3 NO_CACHE)
  foreach(candidate ${pathPython} /usr/bin/python3 /usr/local/bin/python3)
    if(EXISTS ${candidate})
      execute_process(COMMAND ${candidate} -c "import numpy" RESULT_VARIABLE missingNumpy
                      OUTPUT_QUIET ERROR_QUIET)
      if(NOT missingNumpy)
        set(Python3_EXECUTABLE ${candidate} CACHE FILEPATH "The interpreter of the Python package")
        return()
      endif()
    endif()
  endforeach()
endfunction()

if(NOT RAVLEK_PYTHON STREQUAL "OFF" AND NOT RAVLEK_SANITIZE AND NOT RAVLEK_FUZZ)
  ravlek_find_python_with_numpy()
  if(RAVLEK_PYTHON STREQUAL "ON")
    find_package(Python3 REQUIRED COMPONENTS Interpreter Development.Module)
    find_package(pybind11 CONFIG REQUIRED)
  else()
    find_package(Python3 QUIET COMPONENTS Interpreter Development.Module)
    if(Python3_FOUND)
      find_package(pybind11 CONFIG QUIET)
    endif()
  endif()
  if(Python3_FOUND AND pybind11_FOUND)
    set(RAVLEK_PYTHON_FOUND ON)
    # The libraries go into the module as well as into the programs.
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    message(STATUS "Python package: built for ${Python3_EXECUTABLE}")
  else()
    message(STATUS "Python package: not built (no pybind11 or no Python headers)")
  endif()
endif()
