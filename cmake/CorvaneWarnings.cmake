# Common compile settings for every project target.
add_library(corvane_warnings INTERFACE)
target_compile_options(corvane_warnings INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wno-unused-parameter>)
