# Sources of the STATUS module.
target_sources(libnuvik PRIVATE
  status/status_state.cpp
  status/registry.cpp
  status/launch.cpp
  status/pause.cpp)
