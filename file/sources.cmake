# Sources of the File module.
target_sources(libnuvik PRIVATE
  file/file_state.cpp)
