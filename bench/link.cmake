# The link core's benchmark: the headless bridge as its own process against a
# loopback sink. Included by link/CMakeLists.txt when NUVIK_BENCH is on.
add_executable(link_queue ${CMAKE_CURRENT_LIST_DIR}/link_queue.cpp)
target_link_libraries(link_queue PRIVATE nuvik_link)
target_include_directories(link_queue PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(link_queue PRIVATE NUVIK_IRC_PATH="$<TARGET_FILE:nuvik-irc>")
add_dependencies(link_queue nuvik-irc)

# The bridging link's pace against its settings, in one process.
add_executable(link_pace ${CMAKE_CURRENT_LIST_DIR}/link_pace.cpp)
target_link_libraries(link_pace PRIVATE nuvik_link Qt6::Test)
target_include_directories(link_pace PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# "Deliver to" against a plain copy of the same bytes to a file.
add_executable(link_deliver ${CMAKE_CURRENT_LIST_DIR}/link_deliver.cpp)
target_link_libraries(link_deliver PRIVATE nuvik_link)
target_include_directories(link_deliver PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(link_deliver PRIVATE NUVIK_IRC_PATH="$<TARGET_FILE:nuvik-irc>")
add_dependencies(link_deliver nuvik-irc)
