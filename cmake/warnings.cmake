# The warning level of the plug-in's own code: high, and every warning an error.
function(kvjf_strict_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wcast-qual -Wformat=2
    -Wnon-virtual-dtor -Wold-style-cast -Wundef -Werror)
endfunction()

# Tests and tools: the usual warnings, still errors.
function(kvjf_common_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Werror)
endfunction()
