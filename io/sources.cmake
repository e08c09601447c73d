# Sources of the IO module.
target_sources(libnuvik PRIVATE
  io/console_output.cpp
  io/console_input.cpp)
