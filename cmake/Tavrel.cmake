# Parsing headers is most of the compile time of a source: the standard library's headers that the
# sources include most are precompiled, Qt's too for the window layer. TAVREL_PCH=OFF with
# TAVREL_UNITY=OFF compiles each source alone, as written.
option(TAVREL_PCH "Precompile the headers most sources include" ON)
set(TAVREL_PCH_STD <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio>
  <cstdlib> <cstring> <functional> <limits> <map> <memory> <mutex> <optional> <string>
  <string_view> <utility> <vector>)
set(TAVREL_PCH_QT <QAction> <QApplication> <QComboBox> <QCursor> <QDir> <QEvent> <QEventLoop> <QFile>
  <QFileDialog> <QFileInfo> <QFont> <QFontDatabase> <QFontMetrics> <QGuiApplication> <QHash> <QImage>
  <QKeyEvent> <QLineEdit> <QMenu> <QMouseEvent> <QPaintEngine> <QPainter> <QPointer> <QRegion>
  <QScreen> <QScrollBar> <QString> <QThread> <QTimer> <QToolTip> <QWheelEvent> <QWidget> <QWindow>)

# tavrel_pch(TARGET [QT] [OWN] [HEADER...]): TARGET's sources are compiled over precompiled headers.
# Without OWN or HEADERs the standard ones come from a header precompiled once for every library
# alike: one for the libraries below Qt, one for those over it, whose code is position-independent
# as Qt asks (a precompiled header serves only sources compiled with the same settings). OWN or
# HEADERs: a header of the target's own, of the standard ones and these.
function(tavrel_pch target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "QT;OWN" "" "")
  if(NOT TAVREL_PCH)
    return()
  endif()
  if(arg_OWN OR arg_UNPARSED_ARGUMENTS)
    target_precompile_headers(${target} PRIVATE ${TAVREL_PCH_STD} ${arg_UNPARSED_ARGUMENTS})
    return()
  endif()
  set(shared tavrel_pch_plain)
  if(arg_QT)
    set(shared tavrel_pch_pic)
  endif()
  if(NOT TARGET ${shared})
    add_library(${shared} OBJECT EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
    set_target_properties(${shared} PROPERTIES POSITION_INDEPENDENT_CODE ${arg_QT})
    target_precompile_headers(${shared} PRIVATE ${TAVREL_PCH_STD})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${shared})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/Unity.cmake)

# tavrel_library(NAME DIR [SUBDIRS SUB...] [SOURCES FILE...] [EXCLUDE FILE...] [MOC]
# [PCH HEADER...] DEPS DEP...): a static library of every .cpp in DIR and its sub-folders SUBDIRS,
# or of the files SOURCES of DIR alone, less the files EXCLUDE. main.cpp files are programs, not
# library code, and are left out. MOC runs Qt's meta-object compiler. PCH: headers precompiled with
# the standard ones for this library alone (tavrel_pch). A library is built only for a program that
# links it, so a build of the adapter alone compiles only what the adapter needs. Its sources are
# compiled in unity batches (cmake/Unity.cmake).
function(tavrel_library name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "MOC" "" "SUBDIRS;SOURCES;EXCLUDE;PCH;DEPS")
  if(arg_SOURCES)
    list(TRANSFORM arg_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/${dir}/ OUTPUT_VARIABLE sources)
  else()
    set(patterns ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    foreach(sub ${arg_SUBDIRS})
      list(APPEND patterns ${CMAKE_SOURCE_DIR}/${dir}/${sub}/*.cpp)
    endforeach()
    file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  endif()
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  foreach(f ${arg_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${dir}/${f})
  endforeach()
  add_library(${name} STATIC EXCLUDE_FROM_ALL ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${arg_DEPS})
  if(arg_MOC)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  # A library over Qt (or over one that is) is compiled as position-independent code.
  set(qt "")
  get_property(qt_libs GLOBAL PROPERTY TAVREL_QT_LIBS)
  foreach(dep ${arg_DEPS})
    if(arg_MOC OR dep MATCHES "^Qt6::" OR dep IN_LIST qt_libs)
      set(qt QT)
      set_property(GLOBAL APPEND PROPERTY TAVREL_QT_LIBS ${name})
      break()
    endif()
  endforeach()
  list(LENGTH sources count)
  if(count GREATER 2)
    tavrel_pch(${name} ${qt} ${arg_PCH})
  endif()
  tavrel_unity(${name} ${sources})
endfunction()

# tavrel_test_code(TARGET): test code is built without optimisation, debug information or
# UndefinedBehaviorSanitizer checks, which would double its compile time and catch nothing in the
# code under test; that code keeps the flags of the build (and its sanitizers).
function(tavrel_test_code target)
  # -fPIC as Qt asks of what links it, on every test source, so that one precompiled header fits all.
  target_compile_options(${target} PRIVATE -O0 -g0 -fPIC)
  if(TAVREL_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE
    TAVREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TAVREL_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  # GoogleTest's headers, parsed once for every test source.
  if(TARGET tests_pch AND NOT target STREQUAL "tests_pch")
    target_precompile_headers(${target} REUSE_FROM tests_pch)
  endif()
endfunction()

# tavrel_tests(DIR DEPS...): one test program per tests/DIR/*_test.cpp, named
# tests_<dir>_<file>, and one ctest test of the same name that runs it. Other .cpp files of the
# folder are shared fixtures, compiled once and linked into each program; a fixture named main.cpp
# replaces GoogleTest's own main.
function(tavrel_tests dir)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*_test.cpp)
  file(GLOB fixtures CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  list(FILTER fixtures EXCLUDE REGEX "_test\\.cpp$")
  string(REPLACE "/" "_" prefix "tests_${dir}")
  set(deps ${ARGN} GTest::gtest GTest::gmock)
  if(fixtures)
    add_library(${prefix}_fixtures OBJECT ${fixtures})
    target_link_libraries(${prefix}_fixtures PUBLIC ${deps})
    tavrel_test_code(${prefix}_fixtures)
    set(deps ${prefix}_fixtures)
  endif()
  foreach(test ${tests})
    get_filename_component(base ${test} NAME_WE)
    set(name ${prefix}_${base})
    add_executable(${name} ${test})
    target_link_libraries(${name} PRIVATE ${deps})
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/tests/${dir}/main.cpp)
      target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    tavrel_test_code(${name})
    # One test per program: each program runs its cases in one process, which costs a fraction
    # of a process per case under the sanitizers. `ctest -R <program>` runs one program;
    # GTEST_FILTER (or --gtest_filter) picks cases within it.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TAVREL_SOURCE_DIR=${CMAKE_SOURCE_DIR};TAVREL_CONFIG_DIR=${CMAKE_BINARY_DIR}/test-config;TAVREL_SCALES=${CMAKE_BINARY_DIR}/test-scales"
      TIMEOUT 600 LABELS ${dir})
  endforeach()
endfunction()
