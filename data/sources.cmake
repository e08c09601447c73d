# Sources of the Data module.
target_sources(libnuvik PRIVATE
  data/names.cpp
  data/write.cpp
  data/read.cpp
  data/serial.cpp
  data/databank_files.cpp
  data/swap_lock.cpp
  data/rewrite.cpp
  data/logged_value.cpp
  # The bridge's masking of IRC lines (plain C++), for the databank log too.
  link/log_mask.cpp)
