# Installation of everything a client uses: the libraries (versioned sonames, RUNPATHs
# relative to their own folder), the programs, the public headers with the platform headers
# they include, a CMake package with namespaced targets and one pkg-config file per library.
# It runs once, after every folder has been added, over the targets the folders defined, so a
# new library or program is installed without an install rule of its own. Targets defined
# under tests/ and bench/ are never installed, nor are the test-hook headers.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Every target defined in <dir> and the folders below it.
function(kv_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    kv_collect_targets(${child} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Whether a target is part of what a client gets (not a test, benchmark or helper object).
function(kv_is_installable target out)
  set(${out} FALSE PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
  if(rel MATCHES "^(tests|bench)(/|$)")
    return()
  endif()
  if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY" OR type STREQUAL "EXECUTABLE")
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# Include folders given as plain source paths are right only inside this tree: installed,
# the package's one include folder stands in for all of them.
function(kv_relocate_includes target)
  get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  if(NOT dirs)
    return()
  endif()
  set(relocated "")
  foreach(dir IN LISTS dirs)
    if(dir MATCHES "^\\$<")
      list(APPEND relocated "${dir}")
    else()
      list(APPEND relocated "$<BUILD_INTERFACE:${dir}>")
    endif()
  endforeach()
  list(APPEND relocated "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
  set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${relocated}")
endfunction()

# The libraries of this project that <target> links publicly, for pkg-config's Requires.
function(kv_public_kv_links target installable out)
  get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  set(names "")
  foreach(link IN LISTS links)
    if(TARGET ${link} AND link IN_LIST installable)
      list(APPEND names ${link})
    endif()
  endforeach()
  list(JOIN names ", " joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

function(kv_install_everything)
  kv_collect_targets(${CMAKE_SOURCE_DIR} all)
  set(libraries "")
  set(modules "")
  set(programs "")
  foreach(target IN LISTS all)
    kv_is_installable(${target} ok)
    if(NOT ok)
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      list(APPEND libraries ${target})
    elseif(type STREQUAL "MODULE_LIBRARY")
      list(APPEND modules ${target})
    else()
      list(APPEND programs ${target})
    endif()
  endforeach()

  foreach(lib IN LISTS libraries)
    set_target_properties(${lib} PROPERTIES
      VERSION ${PROJECT_VERSION}
      SOVERSION ${PROJECT_VERSION_MAJOR}
      INSTALL_RPATH "$ORIGIN")
    kv_relocate_includes(${lib})
  endforeach()
  foreach(mod IN LISTS modules)
    set_target_properties(${mod} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endforeach()
  foreach(prog IN LISTS programs)
    set_target_properties(${prog} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  endforeach()

  install(TARGETS ${libraries} EXPORT kvsystemTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  if(modules)
    install(TARGETS ${modules} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
  if(programs)
    install(TARGETS ${programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()

  # The public headers, and the platform headers they include, side by side in one folder.
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h" PATTERN "*_test.h" EXCLUDE)
  foreach(platform IN ITEMS win ui helpviewer mfc)
    install(DIRECTORY ${CMAKE_SOURCE_DIR}/platform/${platform}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
      FILES_MATCHING PATTERN "*.h"
        PATTERN "*_test.h" EXCLUDE PATTERN "test_hooks.h" EXCLUDE PATTERN "ui_script.h" EXCLUDE)
  endforeach()

  set(cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/kvsystem)
  install(EXPORT kvsystemTargets NAMESPACE kvsystem:: DESTINATION ${cmakedir})
  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/kvsystemConfig.cmake.in
    ${CMAKE_BINARY_DIR}/kvsystemConfig.cmake INSTALL_DESTINATION ${cmakedir})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/kvsystemConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/kvsystemConfig.cmake ${CMAKE_BINARY_DIR}/kvsystemConfigVersion.cmake
    DESTINATION ${cmakedir})

  foreach(lib IN LISTS libraries)
    kv_public_kv_links(${lib} "${libraries}" requires)
    get_target_property(output ${lib} OUTPUT_NAME)
    if(NOT output)
      set(output ${lib})
    endif()
    set(KV_PC_NAME ${lib})
    set(KV_PC_LIB ${output})
    set(KV_PC_REQUIRES "${requires}")
    configure_file(${CMAKE_SOURCE_DIR}/cmake/kvsystem.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/${lib}.pc @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${lib}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  endforeach()
endfunction()
