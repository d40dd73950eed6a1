# The fuzz targets of tests/fuzz, built with clang's libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of their own:
#
#     CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTAVREL_FUZZ=ON
#     cmake --build build-fuzz --target fuzz_all
#
# clang 14 refuses -fexec-charset=CP1250. So that the fuzz targets see the same bytes as the
# shipped program (Polish letters in literals as single cp1250 bytes, which the cp1250 tables and
# the letter folding rely on), this build compiles a copy of the sources converted to cp1250 with
# iconv: clang keeps the bytes of a narrow literal that are not UTF-8 as they stand.
#
# The parsers that need no window layer link a Qt-free core (the run-time, the Win32 stand-ins,
# the foundation without its error dialog and word wrap, the data sets and the adapter's files);
# the print targets link the band's model over the window layer and Qt.

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TAVREL_FUZZ needs clang (CC=clang CXX=clang++): libFuzzer comes with it")
endif()

add_compile_options(-Wall -Wextra -Wno-invalid-source-encoding -ffp-contract=off
  -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ODBC REQUIRED IMPORTED_TARGET odbc)

# The cp1250 copy of the sources, refreshed file by file before each build.
set(fuzz_src ${CMAKE_BINARY_DIR}/cp1250)
set(TAVREL_UNITY_ROOT ${fuzz_src})
file(GLOB_RECURSE fuzz_utf8_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
  ${CMAKE_SOURCE_DIR}/platform/*.cpp ${CMAKE_SOURCE_DIR}/platform/*.h
  ${CMAKE_SOURCE_DIR}/lib/*.cpp ${CMAKE_SOURCE_DIR}/lib/*.h
  ${CMAKE_SOURCE_DIR}/app/*.cpp ${CMAKE_SOURCE_DIR}/app/*.h
  ${CMAKE_SOURCE_DIR}/tests/fuzz/*.cpp ${CMAKE_SOURCE_DIR}/tests/fuzz/*.h)
set(fuzz_cp1250_files)
foreach(f ${fuzz_utf8_files})
  get_filename_component(dir ${fuzz_src}/${f} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  add_custom_command(OUTPUT ${fuzz_src}/${f}
    COMMAND iconv -f UTF-8 -t CP1250 -o ${fuzz_src}/${f} ${CMAKE_SOURCE_DIR}/${f}
    DEPENDS ${CMAKE_SOURCE_DIR}/${f} VERBATIM)
  list(APPEND fuzz_cp1250_files ${fuzz_src}/${f})
endforeach()
add_custom_target(fuzz_cp1250 DEPENDS ${fuzz_cp1250_files})
# fuzz_sources(OUT PATTERNS...): the cp1250 copies of the sources that match.
function(fuzz_sources out)
  list(TRANSFORM ARGN PREPEND ${CMAKE_SOURCE_DIR}/)
  file(GLOB files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${ARGN})
  list(FILTER files EXCLUDE REGEX "(^|/)main\\.cpp$")
  list(TRANSFORM files PREPEND ${fuzz_src}/)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

fuzz_sources(fuzz_core_sources platform/rtl/*.cpp platform/win/*.cpp lib/foundation/*.cpp lib/data/*.cpp)
list(FILTER fuzz_core_sources EXCLUDE REGEX "/(Juverrdlg.*|Juvwrap)\\.cpp$")
add_library(fuzz_core STATIC ${fuzz_core_sources})
target_include_directories(fuzz_core PUBLIC ${fuzz_src})
target_link_libraries(fuzz_core PUBLIC Threads::Threads PkgConfig::ODBC)
add_dependencies(fuzz_core fuzz_cp1250)
tavrel_pch(fuzz_core OWN)
tavrel_unity(fuzz_core ${fuzz_core_sources})

# The adapter's readers that need no window layer (parameter lists, barcode layouts, words, and
# the export buffer that reads kasa.exp).
fuzz_sources(fuzz_files_sources app/Tparams.cpp app/Tstartparams.cpp app/Wazony.cpp app/Words.cpp
  app/Ltools*.cpp app/Kartarab.cpp app/KSExpBuf*.cpp)
add_library(fuzz_files STATIC ${fuzz_files_sources})
target_link_libraries(fuzz_files PUBLIC fuzz_core)
tavrel_pch(fuzz_files OWN)
tavrel_unity(fuzz_files ${fuzz_files_sources})

# The print band's model over the window layer, which gives it fonts and canvases; the band
# designer and the rest of the print engine are not needed to read bands and projects.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets PrintSupport)
find_package(Cups REQUIRED)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-xkb)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# The window layer, over Qt's precompiled headers (their macros, emit among them, are not for the
# print band's sources).
# The controls, dialogs and printers of the window layer are left out: no band or metafile reaches
# them (a target that comes to need one fails to link).
fuzz_sources(fuzz_ui_sources platform/ui/*.cpp)
list(FILTER fuzz_ui_sources EXCLUDE REGEX
  "/Ui(TestSupport|Beep|Buttons|Calendar|CheckCtrls|Chips|Clip|ColorFontDialogs|Dialogs|DropList|Edits|Emf|FileDialogs|Grid|Header|InplaceEdit|Menus|PageControl|Printer|PrinterPort|Scroll|ScrollBox|Splitter|StatusBar|StdCtrls_listview|StdCtrls_panel|TrackBar)\\.cpp$")
add_library(fuzz_ui STATIC ${fuzz_ui_sources})
set_target_properties(fuzz_ui PROPERTIES AUTOMOC ON)
target_link_libraries(fuzz_ui PUBLIC fuzz_core Qt6::Widgets Qt6::PrintSupport
  Cups::Cups uemf PkgConfig::XCB PkgConfig::FONTCONFIG)
add_dependencies(fuzz_ui fuzz_cp1250)
tavrel_pch(fuzz_ui ${TAVREL_PCH_QT})
tavrel_unity(fuzz_ui ${fuzz_ui_sources})
fuzz_sources(fuzz_print_sources lib/foundation/Juverrdlg*.cpp lib/foundation/Juvwrap.cpp
  lib/print/Mprnband*.cpp lib/print/Mptxcanv.cpp)
list(FILTER fuzz_print_sources EXCLUDE REGEX "/Mprnband_editor\\.cpp$")
add_library(fuzz_print STATIC ${fuzz_print_sources})
target_link_libraries(fuzz_print PUBLIC fuzz_ui)
add_dependencies(fuzz_print fuzz_cp1250)
tavrel_pch(fuzz_print OWN)
tavrel_unity(fuzz_print ${fuzz_print_sources})

# fuzz_target(NAME LIBS...): tests/fuzz/NAME.cpp built into bin/fuzz_NAME; its seeds are in
# tests/fuzz/corpus/NAME/.
add_custom_target(fuzz_all)
function(fuzz_target name)
  add_executable(fuzz_${name} ${fuzz_src}/tests/fuzz/${name}.cpp)
  add_dependencies(fuzz_${name} fuzz_cp1250)
  target_link_libraries(fuzz_${name} PRIVATE ${ARGN})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzz_all fuzz_${name})
endfunction()

fuzz_target(date_text fuzz_core)
fuzz_target(number_text fuzz_core)
fuzz_target(backup_archive fuzz_core)
fuzz_target(dictionary_file fuzz_core)
fuzz_target(text_language fuzz_core)
fuzz_target(dde_server fuzz_core)
fuzz_target(dde_client fuzz_core)
fuzz_target(kasa_exp fuzz_files)
fuzz_target(params_ini fuzz_files)
fuzz_target(barcodes_ini fuzz_files)
fuzz_target(print_project fuzz_print)
fuzz_target(band_stream fuzz_print)
fuzz_target(metafile_emf fuzz_print)
fuzz_target(metafile_wmf fuzz_print)
