# How the program's binaries are linked for a short start: the dynamic loader's relocations and symbol
# look-ups are most of the time before the first frame.
set(MIRROW_ENGINE_SYMBOLS ${CMAKE_SOURCE_DIR}/cmake/engine-symbols.list)

# The app library binds its own functions at link time; only the engine's symbols (and all data) stay
# to be bound at load time, to the program's copy.
function(mirrow_app_library_linking target)
  target_link_options(${target} PRIVATE -Wl,-O1 -Wl,--dynamic-list-data
                      -Wl,--dynamic-list=${MIRROW_ENGINE_SYMBOLS})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${MIRROW_ENGINE_SYMBOLS})
endfunction()

# The program exports only the engine's symbols, for the app library to bind to, instead of all of its own.
function(mirrow_program_linking target)
  target_link_options(${target} PRIVATE -Wl,-O1 -Wl,--dynamic-list=${MIRROW_ENGINE_SYMBOLS})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${MIRROW_ENGINE_SYMBOLS})
endfunction()
