# The command tables and their help: the tool's dispatch, and nuvik-docs,
# which writes the man page's and the completion's lists from them.
add_library(nuvik_cli STATIC
  cli/output.cpp
  cli/help.cpp
  cli/log_commands.cpp
  cli/data_commands.cpp
  cli/file_commands.cpp
  cli/status_commands.cpp
  cli/io_commands.cpp)
target_link_libraries(nuvik_cli PUBLIC libnuvik)

target_sources(nuvik PRIVATE cli/main.cpp)
target_link_libraries(nuvik PRIVATE nuvik_cli)

add_executable(nuvik-docs cli/docs_main.cpp)
target_link_libraries(nuvik-docs PRIVATE nuvik_cli)
target_compile_definitions(nuvik-docs PRIVATE NUVIK_VERSION="${PROJECT_VERSION}")
