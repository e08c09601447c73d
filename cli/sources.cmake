target_sources(nuvik PRIVATE
  cli/main.cpp
  cli/output.cpp
  cli/log_commands.cpp
  cli/data_commands.cpp
  cli/file_commands.cpp
  cli/status_commands.cpp
  cli/io_commands.cpp)
