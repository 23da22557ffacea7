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

# kovamir_library(<target> LINKS <libs...> [EXTRA_SOURCES <files...>])
# One static library per folder: its *.h/*.cpp and those of private/.
# The library's own files include each other by bare name; a library that
# links it includes its headers through the folder's path below Code/Platform
# or Code/Module ("DataManager/IOSBaseModel.h", "App/Shared/GlobalFunction.h",
# "Resources/X.h"). Only the libraries a target links are on its include path,
# so an include of a library it does not link fails to build.
function(kovamir_library target)
  cmake_parse_arguments(A "" "" "LINKS;EXTRA_SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
    ${CMAKE_CURRENT_SOURCE_DIR}/private/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/private/*.h)
  add_library(${target} STATIC ${srcs} ${A_EXTRA_SOURCES})
  kovamir_include_prefix(prefix)
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${prefix} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${prefix} SYMBOLIC)
  target_include_directories(${target}
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
    PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${A_LINKS} PRIVATE kovamir_options)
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
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;KOVAMIR_TESTING=1")
endfunction()

# kovamir_tool(<name> SOURCES <files...> LINKS <libs...>)
# A command-line program under bench/: built, not registered with CTest.
function(kovamir_tool name)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LINKS} kovamir_options)
endfunction()
