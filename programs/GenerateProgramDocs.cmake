# Writes a program's manual page and bash completion, which the program prints from the
# option table that also makes its --help.
#   cmake -DPROGRAM=path -DMANUAL=file -DCOMPLETION=file -P GenerateProgramDocs.cmake
function(write_from_program option file)
  execute_process(COMMAND "${PROGRAM}" ${option} OUTPUT_FILE "${file}.partial"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${option} failed: ${status}")
  endif()
  file(RENAME "${file}.partial" "${file}")
endfunction()

write_from_program(--print-manual-page "${MANUAL}")
write_from_program(--print-bash-completion "${COMPLETION}")
