# Unity builds: the sources of one folder are compiled together, a few at a time, as one object. Every
# object loads the large shared precompiled header and instantiates the same Qt and coroutine templates, so
# fewer and larger objects are most of a build's time saved (on small virtual machines the header's page
# faults alone cost about a second per object).
#
# Only files of one folder share an object, so a helper or constant in an anonymous namespace needs a name
# of its own within its folder, not across the project (the tests of a label, grouped across folders, are
# the exception: tests/CMakeLists.txt). A file that cannot share (its helpers clash with a
# neighbour's and are not to be renamed now) is marked with SKIP_UNITY_BUILD_INCLUSION and compiled alone.
option(MIRROW_UNITY_BUILD "Compile the sources of a folder together" ON)

# The most sources one object takes: larger objects save more, but a change to any file recompiles its
# whole object, and the last large object of a library holds up its link.
set(MIRROW_UNITY_BATCH 8 CACHE STRING "Most sources compiled together as one object")

# mirrow_unity(<target> [BATCH <n>] [ACROSS_FOLDERS]): the target's own C++ sources, grouped by folder in
# the order they were listed, n at a time (MIRROW_UNITY_BATCH unless given). ACROSS_FOLDERS groups them in
# listed order whatever their folder, for a target whose files share little by folder but much by what they
# include (the tests of one label, which all include the same fixtures and fakes).
function(mirrow_unity target)
  if(NOT MIRROW_UNITY_BUILD)
    return()
  endif()
  cmake_parse_arguments(U "ACROSS_FOLDERS" "BATCH" "" ${ARGN})
  if(NOT U_BATCH)
    set(U_BATCH ${MIRROW_UNITY_BATCH})
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(folders)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    get_source_file_property(skip ${path} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(skip OR NOT path MATCHES "^${PROJECT_SOURCE_DIR}/")
      continue()
    endif()
    get_filename_component(folder ${path} DIRECTORY)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${folder})
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(U_ACROSS_FOLDERS)
      string(MAKE_C_IDENTIFIER "${target}" key)
    endif()
    # A file marked with MIRROW_UNITY_KEY shares objects only with the files of the same key.
    get_source_file_property(own_key ${path} TARGET_DIRECTORY ${target} MIRROW_UNITY_KEY)
    if(own_key)
      string(MAKE_C_IDENTIFIER "${own_key}" key)
    endif()
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR batch "${count_${key}} / ${U_BATCH}")
    math(EXPR count_${key} "${count_${key}} + 1")
    set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${key}_${batch})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # GCC takes a coroutine frame of a file included into another for a header's type with a member from an
  # anonymous namespace, and warns; in a unity object that file is the object's own source.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()
