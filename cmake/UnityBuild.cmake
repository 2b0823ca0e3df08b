# KAVO_UNITY_BUILD: a target's files compiled in batches of sixteen, so a batch parses the headers they share (Qt,
# ACE, gtest, the standard library) and emits the templates they instantiate once. A clean build spends most of
# its time there. Off, each file is compiled alone (quicker to rebuild one file).
option(KAVO_UNITY_BUILD "Compile each library's and test program's files in batches" ON)

# kavo_unity_build(<target> [BATCH <files>] [ALONE <files...>]): batches of sixteen files, or of BATCH files; the
# ALONE files stay out of the batches, as their file-local names clash with another file's.
function(kavo_unity_build target)
  cmake_parse_arguments(ARG "" "BATCH" "ALONE" ${ARGN})
  if(NOT ARG_BATCH)
    set(ARG_BATCH 16)
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${KAVO_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE ${ARG_BATCH})
  if(ARG_ALONE)
    set_source_files_properties(${ARG_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()
