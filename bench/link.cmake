# The link core's benchmark: the headless bridge as its own process against a
# loopback sink. Included by link/CMakeLists.txt when NUVIK_BENCH is on.
add_executable(link_queue ${CMAKE_CURRENT_LIST_DIR}/link_queue.cpp)
target_link_libraries(link_queue PRIVATE nuvik_link)
target_include_directories(link_queue PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(link_queue PRIVATE NUVIK_IRC_PATH="$<TARGET_FILE:nuvik-irc>")
add_dependencies(link_queue nuvik-irc)
