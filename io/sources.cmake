# Sources of the IO module.
target_sources(libnuvik PRIVATE
  io/io_state.cpp
  io/console_output.cpp
  io/console_input.cpp)
