# Sources of the File module.
target_sources(libnuvik PRIVATE
  file/interface_common.cpp
  file/interface_lock.cpp
  file/interface_swap.cpp
  file/write_entry.cpp
  file/count_entries.cpp
  file/top_entry.cpp
  file/source_header.cpp)
