# Shared build settings for our own targets.

if(ZV_SANITIZE)
  string(REPLACE ";" "," _zv_san "${ZV_SANITIZE}")
  add_compile_options(-fsanitize=${_zv_san} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${_zv_san})
  if("undefined" IN_LIST ZV_SANITIZE)
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

# Warnings as errors for code we write; generated or third-party code opts out.
option(ZV_WERROR "Treat warnings in our code as errors" ON)
function(zv_warnings target)
  # GCC 12 at -O3 reports memcmp bounds it cannot prove inside the standard
  # library's vector comparisons; those reports are false. (Clang has no such
  # warning, and rejects the unknown option.)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers
                                           $<$<CXX_COMPILER_ID:GNU>:-Wno-stringop-overread>)
  if(ZV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# ZV_FUZZ: a clang build whose libraries carry fuzzer coverage; only the
# fuzz targets in tests/fuzz are built and run from it.
option(ZV_FUZZ "Build the libFuzzer targets (clang only)" OFF)
set(ZV_FUZZ_SECONDS 20 CACHE STRING "How long each fuzz target runs under ctest")
if(ZV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Tests labelled "threads" also run in the ThreadSanitizer build; this target
# builds just those.
if(NOT TARGET threads_tests)
  add_custom_target(threads_tests)
endif()

# zv_test(name SOURCES a.cpp b.cpp LIBS x y [LABELS l] [TIMEOUT s])
function(zv_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  zv_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if("threads" IN_LIST T_LABELS)
    add_dependencies(threads_tests ${name})
  endif()
  # Discovered tests take one label only (a list does not survive the trip
  # through the discovery script); "threads" wins so the sanitizer run finds it.
  set(_zv_label "")
  if("threads" IN_LIST T_LABELS)
    set(_zv_label threads)
  elseif(T_LABELS)
    list(GET T_LABELS 0 _zv_label)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${_zv_label}")
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt, so an
# area joins the build by adding its own folder.
macro(zv_add_areas)
  file(GLOB _zv_areas LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _zv_areas)
  foreach(_zv_area IN LISTS _zv_areas)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_zv_area}/CMakeLists.txt)
      add_subdirectory(${_zv_area})
    endif()
  endforeach()
endmacro()

# End-to-end tests drive the real program under a virtual X server. Sets
# `found` when the program is built and xvfb-run, xdotool, ImageMagick's
# import and the extra programs named are on this machine (each found one is
# cached as ZV_<NAME>, e.g. ZV_XVFB_RUN); otherwise says what is missing.
function(zv_find_e2e_tools found what)
  set(${found} FALSE PARENT_SCOPE)
  if(NOT TARGET zorvath)
    return()
  endif()
  set(_missing "")
  foreach(_prog IN ITEMS xvfb-run xdotool import ${ARGN})
    string(TOUPPER "ZV_${_prog}" _var)
    string(REPLACE "-" "_" _var "${_var}")
    find_program(${_var} ${_prog})
    if(NOT ${_var})
      list(APPEND _missing ${_prog})
    endif()
  endforeach()
  if(_missing)
    list(JOIN _missing ", " _missing)
    message(STATUS "${what} off: ${_missing} missing")
    return()
  endif()
  set(${found} TRUE PARENT_SCOPE)
endfunction()
