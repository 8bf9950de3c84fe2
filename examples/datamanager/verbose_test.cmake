# Runs kv-demo --verbose: it must exit 0, and stderr must hold the scripts it sent with their
# replies, as kvkdm's trace writes them.
execute_process(COMMAND ${DEMO} --verbose RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")
message("${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kv-demo --verbose exited with ${rc}")
endif()
foreach(expected "kvkdm script> ATTACH SALES" "kvkdm script> ELEMENT ADD REGION 'North'" "kvkdm reply < "
        "kvkdm value < number 1234.5")
  string(FIND "${err}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "kv-demo --verbose did not show \"${expected}\"")
  endif()
endforeach()
