# Run as `cmake -DSOURCE_DIR=... -P check_layout.cmake`: the tools are written against the
# object model's interfaces (src/vbide) only, so they run unchanged over files on disk and over
# the IDE's own objects. Fails when a tool's folder includes either host's implementation.
set(tool_dirs numbering analysis stackcheck linecount text ui)
set(bad "")
foreach(dir ${tool_dirs})
  file(GLOB_RECURSE sources ${SOURCE_DIR}/src/${dir}/*.cpp ${SOURCE_DIR}/src/${dir}/*.h)
  foreach(source ${sources})
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](filehost|comhost|addin)/")
    foreach(line ${lines})
      file(RELATIVE_PATH rel ${SOURCE_DIR} ${source})
      string(APPEND bad "  ${rel}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "a tool includes a host's implementation (use src/vbide):\n${bad}")
endif()
