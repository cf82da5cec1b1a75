# Warnings for the project's own targets; third-party headers come in as system includes.
function(mirrow_warnings target)
  # -Wshadow=local is GCC's narrower shadow warning; clang has no such level and would warn on each file.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
                                           -Wnon-virtual-dtor -Wno-missing-field-initializers)
  # QCoro 0.8's headers trip -Wpedantic on a few constructs; they are not ours.
  target_compile_options(${target} PRIVATE -Wno-extra-semi)
endfunction()
