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

# The app library binds its own functions at link time; only the engine's symbols (and all data) stay
# to be bound at load time, to the program's copy.
function(mirrow_app_library_linking target)
  target_link_options(${target} PRIVATE -Wl,-O1 -Wl,--dynamic-list-data
                      -Wl,--dynamic-list=${MIRROW_ENGINE_SYMBOLS} ${MIRROW_PACKED_RELOCS})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${MIRROW_ENGINE_SYMBOLS})
endfunction()

# The program exports only the engine's symbols, for the app library to bind to, instead of all of its own.
function(mirrow_program_linking target)
  target_link_options(${target} PRIVATE -Wl,-O1 -Wl,--dynamic-list=${MIRROW_ENGINE_SYMBOLS} ${MIRROW_PACKED_RELOCS})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${MIRROW_ENGINE_SYMBOLS})
endfunction()
