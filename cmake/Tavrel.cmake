# tavrel_library(NAME DIR DEPS...): a static library of every .cpp in DIR (and its
# sub-folders named in TAVREL_<NAME>_SUBDIRS), or an interface library while DIR has none.
# main.cpp files are programs, not library code, and are left out.
function(tavrel_library name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(name STREQUAL "app_core")
    # The scale drivers live in their own folders of app/.
    file(GLOB driver_sources CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${dir}/WGElzabEco/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/WGEpels/*.cpp)
    list(APPEND sources ${driver_sources})
  endif()
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
    if(name STREQUAL "platform_ui")
      set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# tavrel_tests(DIR DEPS...): one test program per tests/DIR/*_test.cpp, named
# tests_<dir>_<file>. Other .cpp files of the folder are shared fixtures linked into each program;
# a fixture named main.cpp replaces GoogleTest's own main.
function(tavrel_tests dir)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*_test.cpp)
  file(GLOB fixtures CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${dir}/*.cpp)
  list(FILTER fixtures EXCLUDE REGEX "_test\\.cpp$")
  foreach(test ${tests})
    get_filename_component(base ${test} NAME_WE)
    string(REPLACE "/" "_" name "tests_${dir}_${base}")
    add_executable(${name} ${test} ${fixtures})
    target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/tests/${dir}/main.cpp)
      target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE
      TAVREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TAVREL_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TAVREL_SOURCE_DIR=${CMAKE_SOURCE_DIR};TAVREL_CONFIG_DIR=${CMAKE_BINARY_DIR}/test-config;TAVREL_SCALES=${CMAKE_BINARY_DIR}/test-scales"
                 TIMEOUT 300)
  endforeach()
endfunction()
