target_sources(libnuvik PRIVATE
  host/text.cpp
  host/paths.cpp
  host/host.cpp
  host/posix_host.cpp
  host/log.cpp
  host/trust.cpp)
