# Helpers that give every library, test and benchmark the same shape:
# hidden symbols with a committed export list, GoogleTest under ctest, Google Benchmark.

# kv_library(<name> SOURCES ... [LINKS ...] [EXPORTS <file>])
# A shared library named as the deliverable; <file> lists its exported names, one a line,
# and a ctest compares it with `nm -D --defined-only`.
function(kv_library name)
  cmake_parse_arguments(KV "" "EXPORTS" "SOURCES;LINKS" ${ARGN})
  add_library(${name} SHARED ${KV_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/include)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  if(KV_LINKS)
    target_link_libraries(${name} PUBLIC ${KV_LINKS})
  endif()
  if(KV_EXPORTS)
    add_test(NAME ${name}.exports
      COMMAND ${CMAKE_SOURCE_DIR}/cmake/check_exports.sh $<TARGET_FILE:${name}>
              ${CMAKE_CURRENT_SOURCE_DIR}/${KV_EXPORTS})
  endif()
endfunction()

# kv_exact_exports(<target> <exports file>)
# Lets exactly the names of the export list leave the library, through a version script made
# from the list: a template of the standard library that an unoptimised build leaves out of
# line (it carries default visibility) then stays inside as well.
function(kv_exact_exports target list)
  file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/${list} lines)
  set(script "{\n  global:\n")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" name)
    if(name AND NOT name MATCHES "^#")
      string(APPEND script "    ${name};\n")
    endif()
  endforeach()
  string(APPEND script "  local: *;\n};\n")
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  file(WRITE ${map} "${script}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${list})
  target_link_options(${target} PRIVATE -Wl,--version-script=${map})
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${map})
endfunction()

# kv_test(<name> SOURCES ... [LINKS ...] [ENVIRONMENT ...])
function(kv_test name)
  if(NOT KV_TESTS)
    return()
  endif()
  cmake_parse_arguments(KV "" "" "SOURCES;LINKS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${KV_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${KV_LINKS} GTest::gtest GTest::gtest_main)
  if(KV_ENVIRONMENT)
    # Through a launcher rather than the ENVIRONMENT property, which gtest_discover_tests
    # cuts to its first entry; the launcher also gives discovery the same environment.
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${KV_ENVIRONMENT}")
  endif()
  # Tests keep the scripted dialog backend even under a display; a test of the screen
  # backend sets KV_UI itself.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT KV_UI=headless)
endfunction()

# kv_bench(<name> SOURCES ... [LINKS ...])
function(kv_bench name)
  cmake_parse_arguments(KV "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${KV_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${KV_LINKS} benchmark::benchmark)
endfunction()
