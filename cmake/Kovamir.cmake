# Shared build settings and the helpers every folder uses.

set(KOVAMIR_WARNINGS -Wall -Wextra -Wnon-virtual-dtor -Woverloaded-virtual)
if(KOVAMIR_WERROR)
  list(APPEND KOVAMIR_WARNINGS -Werror)
endif()

add_library(kovamir_options INTERFACE)
target_compile_options(kovamir_options INTERFACE ${KOVAMIR_WARNINGS})
target_compile_definitions(kovamir_options INTERFACE
  QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER QT_NO_CAST_FROM_BYTEARRAY)
if(KOVAMIR_SANITIZE)
  target_compile_options(kovamir_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(kovamir_options INTERFACE -fsanitize=address,undefined)
endif()
if(KOVAMIR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KOVAMIR_FUZZ needs clang: configure with CC=clang CXX=clang++ (scripts/fuzz.sh does)")
  endif()
  # Every library the targets link is instrumented for coverage and checked
  # by the address and undefined-behaviour sanitizers.
  target_compile_options(kovamir_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(kovamir_options INTERFACE -fsanitize=address,undefined)
endif()

# kovamir_library(<target> SOURCES <files...> [PUBLIC <libs...>] [PRIVATE <libs...>])
# One static library per folder: the sources it lists, from the folder and its
# private/ subfolder. PUBLIC names what the library's headers expose, PRIVATE
# what only its sources use.
# The library's own files include each other by bare name; a library that
# links it includes its headers through the folder's path below Code/Platform
# or Code/Module ("DataManager/IOSBaseModel.h", "AppShared/GlobalFunction.h",
# "Resources/X.h"). Only the libraries a target links are on its include path,
# so an include of a library it does not link fails to build.
# The configure step refuses a library that links one of ours listed later in
# KOVAMIR_CODE_FOLDERS (a lower layer reaching up), a feature module that links
# another (KOVAMIR_FEATURE_FOLDERS), a source in a subfolder other than
# private/ (one folder is one library), and a source of the folder that is not
# listed.
function(kovamir_library target)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  if(A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kovamir_library(${target}): unknown arguments ${A_UNPARSED_ARGUMENTS}")
  endif()
  kovamir_check_feature(${target} ${A_PUBLIC} ${A_PRIVATE})
  kovamir_check_layer(${target} ${A_PUBLIC} ${A_PRIVATE})
  kovamir_check_folder(${target} "${A_SOURCES}")
  add_library(${target} STATIC ${A_SOURCES})
  if(kovamir_is_feature)
    set_property(GLOBAL APPEND PROPERTY KOVAMIR_FEATURE_LIBRARIES ${target})
  endif()
  kovamir_include_prefix(prefix)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${prefix} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${prefix} SYMBOLIC)
  target_include_directories(${target}
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
    PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${A_PUBLIC} PRIVATE ${A_PRIVATE} kovamir_options)
  set_property(GLOBAL APPEND PROPERTY KOVAMIR_LIBRARIES ${target})
endfunction()

# Our libraries are named Kv<Name>. Folders are added in layer order, so a
# library of ours that is not defined yet is a higher one (or does not exist).
function(kovamir_check_layer target)
  get_property(defined GLOBAL PROPERTY KOVAMIR_LIBRARIES)
  foreach(lib IN LISTS ARGN)
    if(lib MATCHES "^Kv" AND NOT lib IN_LIST defined)
      message(FATAL_ERROR "${target} links ${lib}, which is not a library listed before it in "
        "KOVAMIR_CODE_FOLDERS: a library may only link the layers below it (CODING.md)")
    endif()
  endforeach()
endfunction()

# A library of a folder in KOVAMIR_FEATURE_FOLDERS links no other feature
# library: the feature modules are one layer, side by side. Sets
# kovamir_is_feature in the caller.
function(kovamir_check_feature target)
  set(is_feature OFF)
  foreach(dir IN LISTS KOVAMIR_FEATURE_FOLDERS)
    get_filename_component(abs ${dir} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
    if(abs STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      set(is_feature ON)
    endif()
  endforeach()
  set(kovamir_is_feature ${is_feature} PARENT_SCOPE)
  if(NOT is_feature)
    return()
  endif()
  get_property(features GLOBAL PROPERTY KOVAMIR_FEATURE_LIBRARIES)
  foreach(lib IN LISTS ARGN)
    if(lib IN_LIST features)
      message(FATAL_ERROR "${target} links ${lib}: feature modules stand side by side and never link "
        "each other; what both need goes into a library below them (CODING.md)")
    endif()
  endforeach()
endfunction()

function(kovamir_check_folder target sources)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(file IN LISTS found)
    get_filename_component(dir ${file} DIRECTORY)
    if(NOT dir STREQUAL "" AND NOT dir STREQUAL "private")
      message(FATAL_ERROR "${target}: ${file} lies in a subfolder other than private/; "
        "one folder is one library (CODING.md)")
    endif()
    if(NOT file IN_LIST sources)
      message(FATAL_ERROR "${target}: ${file} is not listed in its SOURCES")
    endif()
  endforeach()
endfunction()

# The include prefix of the current folder's library: its path below
# Code/Platform or Code/Module, or its own name elsewhere (Resources).
function(kovamir_include_prefix out)
  foreach(base Code/Platform Code/Module)
    set(dir ${PROJECT_SOURCE_DIR}/${base})
    string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${dir}/" at)
    if(at EQUAL 0)
      file(RELATIVE_PATH rel ${dir} ${CMAKE_CURRENT_SOURCE_DIR})
      set(${out} ${rel} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  get_filename_component(name ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# kovamir_test(<name> SOURCES <files...> LINKS <libs...>)
# A QtTest executable registered with CTest, run on the offscreen platform.
function(kovamir_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${A_LINKS} kovamir_options)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;KOVAMIR_TESTING=1;KOVAMIR_REAL_DEVICES=0;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endfunction()

# kovamir_test_loopback(<name>)
# The test starts the loopback device program (Tests/Support/LoopbackDeviceProcess.h,
# Tests/Support/TestDeviceBackend.h): its path is compiled in and it is built first.
function(kovamir_test_loopback name)
  target_compile_definitions(${name} PRIVATE
    KOVAMIR_LOOPBACK_DEVICE_PATH="$<TARGET_FILE:kovamir-loopback-device>")
  add_dependencies(${name} kovamir-loopback-device)
  target_link_libraries(${name} PRIVATE PkgConfig::USBMUXD)
endfunction()

# kovamir_test_real_run(<name>)
# Registers a second run of a device test, <name>_real, whose devices are
# served by the loopback device and reached through the libimobiledevice
# backend (Tests/Support/TestDeviceBackend.h).
function(kovamir_test_real_run name)
  kovamir_test_loopback(${name})
  add_test(NAME ${name}_real COMMAND ${name})
  get_test_property(${name} TIMEOUT timeout)
  set_tests_properties(${name}_real PROPERTIES
    TIMEOUT ${timeout}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;KOVAMIR_TESTING=1;KOVAMIR_REAL_DEVICES=1;KOVAMIR_TEST_DEVICES=real;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endfunction()

# kovamir_tool(<name> SOURCES <files...> LINKS <libs...>)
# A command-line program under bench/: built, not registered with CTest.
function(kovamir_tool name)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LINKS} kovamir_options)
endfunction()
