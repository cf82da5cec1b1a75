# Qt Network and QCoro's network part are loaded after the first frame, or at the first call into them,
# instead of at start (engine/network_libraries.h): mirrow_network_stubs(<target> <objects or archives>...)
# gives <target> a stub for each of their functions those objects call (tools/network-stubs/generate.sh), so
# it names neither library. The generator fails when the objects use data of those libraries or take the
# address of one of their functions, both of which would be bound at load.
enable_language(ASM)
set(MIRROW_NETWORK_STUBS_GENERATOR ${CMAKE_SOURCE_DIR}/tools/network-stubs/generate.sh)
function(mirrow_network_stubs target)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_network_stubs.S)
  add_custom_command(OUTPUT ${output}
    COMMAND bash ${MIRROW_NETWORK_STUBS_GENERATOR} ${output} $<TARGET_FILE:Qt6::Network>
            $<TARGET_FILE:QCoro6::Network> -- ${ARGN}
    DEPENDS ${ARGN} ${MIRROW_NETWORK_STUBS_GENERATOR}
    COMMENT "Writing the network stubs of ${target}"
    COMMAND_EXPAND_LISTS VERBATIM)
  target_sources(${target} PRIVATE ${output})
  # Whatever else it links may bring the two libraries; with every function a stub, none is needed.
  target_link_options(${target} PRIVATE LINKER:--as-needed)
endfunction()
