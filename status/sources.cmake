# Sources of the STATUS module.
target_sources(libnuvik PRIVATE
  status/status_state.cpp)
