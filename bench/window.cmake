# The window's benchmarks (Qt programs that print their ratios). Included by
# window/CMakeLists.txt when NUVIK_BENCH is on and Qt 6 was found.
foreach(name window_flood window_memory window_startup)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE nuvik_window_core)
endforeach()
add_executable(window_bare ${CMAKE_CURRENT_LIST_DIR}/window_bare.cpp)
target_link_libraries(window_bare PRIVATE Qt6::Widgets)
target_compile_definitions(window_startup PRIVATE
  NUVIK_IRC_PATH="$<TARGET_FILE:nuvik-irc>" NUVIK_BARE_WINDOW_PATH="$<TARGET_FILE:window_bare>")
add_dependencies(window_startup nuvik-irc window_bare)
