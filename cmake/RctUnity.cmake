# Unity builds: the libraries, tools and test suites compile their files in
# batches, each batch one translation unit that includes up to
# RCT_UNITY_BATCH of the target's .cpp files. The headers they share (the
# standard library, GoogleTest, JSON, Qt) are then read and their templates
# instantiated and compiled once per batch instead of once per file, which is
# most of what a cold build spends.
#
# The files of a batch share one scope: a name a file keeps to itself (in an
# anonymous namespace or static) must not be used by another file of the same
# target. A file that cannot share is compiled on its own with
# rct_unity_alone(); RCT_UNITY=OFF builds every file on its own, which is also
# how a name clash shows itself as a plain compile error in one file.
option(RCT_UNITY "Compile each target's files in batches (unity build)" ON)
set(RCT_UNITY_BATCH 8 CACHE STRING "Files per translation unit of a unity build")

# rct_unity(<target>): <target> is built in batches.
function(rct_unity target)
  if(RCT_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                          UNITY_BUILD_BATCH_SIZE ${RCT_UNITY_BATCH})
  endif()
endfunction()

# rct_unity_alone(<file>...): each file (relative to the calling folder) is
# compiled on its own, outside its target's batches.
function(rct_unity_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
