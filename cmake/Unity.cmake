# The unity build: with TAVREL_UNITY, a library's sources are compiled TAVREL_UNITY_BATCH at a time
# as one translation unit (a batch, in the order of their names), so that the headers they share are
# parsed once a batch. Two sources of one batch that define the same file-local name (in an anonymous
# namespace or static) fail to compile, and as batches follow the names, a source added or renamed
# between two copies of a helper puts them into one batch in a commit that touched neither: a helper
# or constant that sources would copy is shared once in the unit's private header (*_p.h); else give
# the name a more telling one, or compile the source alone (TAVREL_UNITY_ALONE below). Names also
# clash silently: a file-local function named as a function that another source of its batch
# defines or calls becomes an overload there, which a call may pick instead; tools/unity-check.py
# (run by run-tests on each batched tree) fails on it. A library whose sources name their
# file-local helpers alike goes into TAVREL_UNITY_OFF. A source whose static initialiser installs
# something when the source is linked in stays alone too: in a batch it would come into every program
# that links any source of the batch. TAVREL_UNITY is off unless asked for: an edit then recompiles
# its own source, not its batch. The trees no edit loop uses batch (build/ of the shipped programs,
# as scripts/configure-build.sh configures it for run-demo and run-tests, and build-fuzz/), and CI
# the sanitizer tree too (.ci/run), where a cold build is most of the run's time.
option(TAVREL_UNITY "Compile the libraries' sources in batches, one translation unit a batch" OFF)
set(TAVREL_UNITY_BATCH 8 CACHE STRING "Sources in one batch of the unity build")

# Sources compiled alone (paths from the checkout's root): each defines a file-local name that a
# source of its batch defines too. A helper or constant that sibling sources share belongs in the
# unit's private header (`*_p.h`), not in this list.
set(TAVREL_UNITY_ALONE
  # The Windows metafile's record constants are named as the enhanced metafile's in
  # UiMetafile_emf.cpp.
  platform/ui/UiMetafile_wmf.cpp
)
# Libraries compiled source by source: each source of the adapter names its module (kModule); the
# ODBC layer's queries and updates install the link frame's accessors when they are linked in, and a
# batch would link them into every program that links any source of it.
set(TAVREL_UNITY_OFF app_core fuzz_files lib_odbc)

# tavrel_unity(TARGET SOURCE...): TARGET's SOURCEs in the unity build. TAVREL_UNITY_ROOT: the folder
# of the checkout's copy the sources are in (the fuzz build compiles a copy).
set(TAVREL_UNITY_ROOT ${CMAKE_SOURCE_DIR})
function(tavrel_unity target)
  if(NOT TAVREL_UNITY OR target IN_LIST TAVREL_UNITY_OFF)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TAVREL_UNITY_BATCH})
  # GCC takes a source included into a batch for a header, and warns of a class with a member of a
  # file-local type there, as it never does in the file it compiles.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  foreach(source ${ARGN})
    file(RELATIVE_PATH relative ${TAVREL_UNITY_ROOT} ${source})
    if(relative IN_LIST TAVREL_UNITY_ALONE)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
