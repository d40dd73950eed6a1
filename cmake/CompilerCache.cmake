# Rebuilds of an unchanged tree (a second build folder, a fresh clone, a tree removed and built
# again) come from the compiler cache, whoever starts the build. The cache keys on paths relative to
# the checkout, so any clone of the tree shares it; pch_defines and time_macros let it keep the
# precompiled headers too: GCC writes a different one each time, and a source compiled over a new
# one would miss the cache ("could not use precompiled header").
#
# Without a launcher of the developer's own the build starts ccache itself (when installed). A
# launcher given (-DCMAKE_CXX_COMPILER_LAUNCHER=..., or the variable of that name in the
# environment) that runs ccache, by any path or behind other commands, gets the same settings put
# in front of it; one that does not is used as given, and the configure says what it misses.
set(TAVREL_CCACHE_SETTINGS CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
  CCACHE_SLOPPINESS=include_file_mtime,include_file_ctime,time_macros,pch_defines)
find_program(TAVREL_CCACHE ccache)
if(NOT CMAKE_CXX_COMPILER_LAUNCHER)
  if(TAVREL_CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER env ${TAVREL_CCACHE_SETTINGS} ${TAVREL_CCACHE})
  endif()
else()
  set(tavrel_launcher_runs_ccache FALSE)
  foreach(word IN LISTS CMAKE_CXX_COMPILER_LAUNCHER)
    get_filename_component(word_name "${word}" NAME)
    if(word_name STREQUAL "ccache")
      set(tavrel_launcher_runs_ccache TRUE)
    endif()
  endforeach()
  if(tavrel_launcher_runs_ccache)
    set(CMAKE_CXX_COMPILER_LAUNCHER env ${TAVREL_CCACHE_SETTINGS} ${CMAKE_CXX_COMPILER_LAUNCHER})
  else()
    list(JOIN CMAKE_CXX_COMPILER_LAUNCHER " " tavrel_launcher_text)
    message(NOTICE "The compiler launcher \"${tavrel_launcher_text}\" is not ccache: it gets none of "
      "the compiler cache's settings (paths relative to the checkout, precompiled headers kept). "
      "A cache it runs may then miss in a second build folder or a fresh clone, and on every source "
      "compiled over a precompiled header (-DTAVREL_PCH=OFF builds without them).")
  endif()
endif()
