# Installs the build into a fresh prefix and runs the installed programs from a directory
# that is neither the build's nor the source tree's.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -DEXAMPLES_DIR=... -P InstallCheck.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(program ravlek ravlek-a ravlek-b ravlek-c ravlek-e ravlek-batch kestrum ravlek-gen
                dovanel ravlek-experiment ravlek-medoids ravlek-fdbscan ravlek-worlds)
  if(NOT EXISTS "${PREFIX}/bin/${program}")
    message(FATAL_ERROR "not installed: ${program}")
  endif()
  foreach(doc "share/man/man1/${program}.1" "share/bash-completion/completions/${program}")
    if(NOT EXISTS "${PREFIX}/${doc}")
      message(FATAL_ERROR "not installed: ${doc}")
    endif()
  endforeach()
endforeach()

set(elsewhere "${PREFIX}/elsewhere")
file(MAKE_DIRECTORY "${elsewhere}")
file(COPY "${EXAMPLES_DIR}/demo.data" DESTINATION "${elsewhere}")
execute_process(COMMAND "${PREFIX}/bin/ravlek" --version WORKING_DIRECTORY "${elsewhere}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out STREQUAL "ravlek ${VERSION}\n")
  message(FATAL_ERROR "installed ravlek --version: status ${status}, printed '${out}'")
endif()
execute_process(COMMAND "${PREFIX}/bin/ravlek" -k 2 demo.data WORKING_DIRECTORY "${elsewhere}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "^time slash:[0-9]+\n$" OR NOT EXISTS
                                                                   "${elsewhere}/demo.data.ret")
  message(FATAL_ERROR "installed ravlek -k 2 demo.data: status ${status}, printed '${out}' '${err}'")
endif()

# The experiment needs nothing of the source tree: it generates its data where it runs.
execute_process(COMMAND "${PREFIX}/bin/ravlek-experiment" --points 100 --output-dir run
                WORKING_DIRECTORY "${elsewhere}" RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "^clustering +ARI +NMI +best match +rank share +cost +passes +expected distances\n" OR NOT EXISTS
                                                                   "${elsewhere}/run/synthetic.data.D.ret")
  message(FATAL_ERROR "installed ravlek-experiment: status ${status}, printed '${out}' '${err}'")
endif()
