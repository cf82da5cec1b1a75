# How the program's binaries are linked for a short start: the dynamic loader's relocations and symbol
# look-ups are most of the time before the first frame.
set(MIRROW_ENGINE_SYMBOLS ${CMAKE_SOURCE_DIR}/cmake/engine-symbols.list)

# Relative relocations packed into a bitmap (DT_RELR): the loader reads a few kilobytes instead of 24 bytes
# a pointer (binutils 2.38 and glibc 2.36 on).
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" MIRROW_HAS_PACKED_RELOCS)
set(MIRROW_PACKED_RELOCS "")
if(MIRROW_HAS_PACKED_RELOCS)
  set(MIRROW_PACKED_RELOCS "-Wl,-z,pack-relative-relocs")
endif()

# The bundle's app library exports its entry alone (cmake/app-exports.map), so the loader looks up none of
# its own symbols at start and reads a small symbol table; it carries no engine, whose symbols it leaves for
# the program's copy.
set(MIRROW_APP_EXPORTS ${CMAKE_SOURCE_DIR}/cmake/app-exports.map)
function(mirrow_bundle_app_linking target)
  target_link_options(${target} PRIVATE -Wl,-O1 -Wl,--version-script=${MIRROW_APP_EXPORTS} ${MIRROW_PACKED_RELOCS})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${MIRROW_APP_EXPORTS})
endfunction()

# The app library the tests link carries the engine and exports everything, but binds its own functions at
# link time; only the engine's symbols (and all data) stay to be bound at load time, to an executable's
# copy where it exports one.
function(mirrow_app_library_linking target)
  target_link_options(${target} PRIVATE -Wl,-O1 -Wl,--dynamic-list-data
                      -Wl,--dynamic-list=${MIRROW_ENGINE_SYMBOLS} ${MIRROW_PACKED_RELOCS})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${MIRROW_ENGINE_SYMBOLS})
endfunction()

# The program carries the whole engine, since the bundle's app library binds to it for any part of it, and
# exports only the engine's symbols, for the app library to bind to, instead of all of its own.
function(mirrow_program_linking target)
  set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE_MirrowEngine WHOLE_ARCHIVE)
  target_link_options(${target} PRIVATE -Wl,-O1 -Wl,--dynamic-list=${MIRROW_ENGINE_SYMBOLS} ${MIRROW_PACKED_RELOCS})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${MIRROW_ENGINE_SYMBOLS})
endfunction()
