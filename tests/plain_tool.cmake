# nuvik_plain: the nuvik tool and its library built without the sanitizers
# (the same sources), for the tests that start it thousands of times. In a
# build without sanitizers it is the tool itself.
if(NOT NUVIK_SANITIZE)
  set(NUVIK_PLAIN_TOOL nuvik)
  return()
endif()

function(nuvik_plain_sources target out)
  get_target_property(sources ${target} SOURCES)
  set(absolute "")
  foreach(source ${sources})
    if(NOT IS_ABSOLUTE ${source})
      set(source ${PROJECT_SOURCE_DIR}/${source})
    endif()
    list(APPEND absolute ${source})
  endforeach()
  set(${out} ${absolute} PARENT_SCOPE)
endfunction()

# Drops the sanitizer flags that the directory gave the target.
function(nuvik_plain_options target)
  foreach(property COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(options ${target} ${property})
    if(options)
      list(FILTER options EXCLUDE REGEX "sanitize")
      set_target_properties(${target} PROPERTIES ${property} "${options}")
    endif()
  endforeach()
  target_compile_options(${target} PRIVATE -O2)
endfunction()

nuvik_plain_sources(libnuvik library_sources)
nuvik_plain_sources(nuvik_cli cli_sources)
nuvik_plain_sources(nuvik tool_sources)
add_executable(nuvik_plain ${library_sources} ${cli_sources} ${tool_sources})
target_include_directories(nuvik_plain PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(nuvik_plain PRIVATE NUVIK_VERSION="${PROJECT_VERSION}")
nuvik_plain_options(nuvik_plain)
# Named nuvik, in a folder of its own, so that what it prints is the tool's.
set_target_properties(nuvik_plain PROPERTIES OUTPUT_NAME nuvik
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/plain)
set(NUVIK_PLAIN_TOOL nuvik_plain)
