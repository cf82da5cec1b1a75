# Warnings for the project's own targets; third-party headers come in as system includes.
function(mirrow_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor
                                           -Wno-missing-field-initializers)
  # QCoro 0.8's headers trip -Wpedantic on a few constructs; they are not ours.
  target_compile_options(${target} PRIVATE -Wno-extra-semi)
endfunction()
