# Sources of the STATUS module.
target_sources(libnuvik PRIVATE
  status/registry.cpp
  status/launch.cpp
  status/liveness.cpp
  status/pause.cpp
  status/trusted_read.cpp)
