# Run as `cmake -DSOURCE_DIR=... -P check_layout.cmake`: the folders of src/ stand on floors,
# and a folder includes only folders on the floors below its own, so that a lower floor never
# depends on what is built over it:
#
#   text                          line rules and the code page
#   vbide                         the object model's interfaces, the session, the run contract
#   filehost comhost              the hosts, which implement the object model
#   numbering analysis stackcheck linecount
#                                 the tools, written against the object model
#   connect                       the connection of the add-in to the IDE
#   ui                            the windows' presenters
#   cli gui addin                 the front ends
#
# The front ends share the top floor and include none of one another (the command line does
# not reach into the add-in's DLL).
#
# The tools, the connection and the presenters run unchanged over files on disk and over the
# IDE's own objects: they include neither host. The connection's Windows half (connect/win32:
# the registration of the COM server and its diagnosis) stands over the COM host and may
# include it. The Windows API stays in the win32 folders, the COM host and the add-in's DLL.
# Fails with every offending include listed.
cmake_minimum_required(VERSION 3.22)
set(floors text vbide filehost,comhost numbering,analysis,stackcheck,linecount connect ui
           cli,gui,addin)
set(hosts filehost comhost)
set(top_floor cli,gui,addin)
# Subfolders that may include a host their folder may not, as "folder/sub:host".
set(host_sides connect/win32:comhost)

set(known "")
foreach(floor ${floors})
  string(REPLACE "," ";" dirs "${floor}")
  list(APPEND known ${dirs})
endforeach()

set(bad "")
set(below "")
foreach(floor ${floors})
  string(REPLACE "," ";" dirs "${floor}")
  foreach(dir ${dirs})
    set(allowed ${below} ${dir})
    if(NOT dir IN_LIST hosts AND NOT floor STREQUAL top_floor)
      list(REMOVE_ITEM allowed ${hosts})
    endif()
    file(GLOB_RECURSE sources ${SOURCE_DIR}/src/${dir}/*.cpp ${SOURCE_DIR}/src/${dir}/*.h)
    foreach(source ${sources})
      file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][a-z0-9_]+/")
      foreach(line ${lines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([a-z0-9_]+)/.*" "\\1" target "${line}")
        file(RELATIVE_PATH rel ${SOURCE_DIR} ${source})
        set(side_allowed FALSE)
        foreach(side ${host_sides})
          string(REPLACE ":" ";" side "${side}")
          list(GET side 0 side_dir)
          list(GET side 1 side_host)
          if(rel MATCHES "^src/${side_dir}/" AND target STREQUAL side_host)
            set(side_allowed TRUE)
          endif()
        endforeach()
        if(target IN_LIST known AND NOT target IN_LIST allowed AND NOT side_allowed)
          string(APPEND bad "  ${rel}: ${line}\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
  list(APPEND below ${dirs})
endforeach()

# The wrapper layer over the IDE's objects is closed: only the COM host knows them as IDispatch
# (or includes its dispatch headers), and nothing outside it casts down to its types. Besides
# it, only what is COM itself: the DLL's entry (the server, Connect's COM identity and its
# tools' batch interface over the COM host's VBE) and the connection's Windows half (which asks
# a made Connect object what it answers).
set(com_sides "^src/comhost/" "^src/addin/server\\." "^src/addin/connectobject\\." "^src/addin/tools\\."
              "^src/connect/win32/")
file(GLOB_RECURSE sources ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h)
foreach(source ${sources})
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${source})
  if(rel MATCHES "^src/comhost/")
    continue()
  endif()
  file(STRINGS ${source} lines REGEX "dynamic_cast<[ \t]*(const[ \t]+)?Com[A-Z]")
  foreach(line ${lines})
    string(APPEND bad "  ${rel}: ${line}\n")
  endforeach()
  set(com_side FALSE)
  foreach(side ${com_sides})
    if(rel MATCHES "${side}")
      set(com_side TRUE)
    endif()
  endforeach()
  if(NOT com_side)
    file(STRINGS ${source} lines REGEX "IDispatch|#[ \t]*include[ \t]*\"comhost/(comhost|dispatch)\\.h\"")
    foreach(line ${lines})
      string(APPEND bad "  ${rel}: ${line}\n")
    endforeach()
  endif()
endforeach()

# The Windows API is known only to the Windows halves of the folders (src/*/win32), the COM
# host and the add-in's DLL; text crosses between UTF-8 and UTF-16 through the one pair in
# src/text/win32.
foreach(source ${sources})
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${source})
  if(NOT rel MATCHES "^src/[a-z0-9_]+/win32/|^src/comhost/|^src/addin/")
    file(STRINGS ${source} lines REGEX "#[ \t]*include[ \t]*<windows\\.h>")
    foreach(line ${lines})
      string(APPEND bad "  ${rel}: ${line} (the Windows API outside a win32 folder)\n")
    endforeach()
  endif()
  if(NOT rel MATCHES "^src/text/win32/")
    file(STRINGS ${source} lines REGEX "(MultiByteToWideChar|WideCharToMultiByte)[ \t]*\\(")
    foreach(line ${lines})
      string(APPEND bad "  ${rel}: ${line} (use utf8ToWide/wideToUtf8 of text/win32/utf16.h)\n")
    endforeach()
  endif()
endforeach()

if(bad)
  message(FATAL_ERROR "an include runs against the floors (a folder includes only the floors "
                      "below it, only the hosts and the front ends include a host, no front "
                      "end includes another), reaches behind the COM host's wrappers, or calls "
                      "Windows outside its places:\n${bad}")
endif()
