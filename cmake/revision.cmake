# Run at build time (cmake -P): writes OUT, a header defining TOLVANE_REVISION, the source
# revision the programs are built from: REVISION when given (a packager building from a tarball),
# else what git describes in SOURCE_DIR (the commit, "-dirty" with uncommitted changes), else
# "unknown". The file is rewritten only when the text changes, so that a build with nothing new
# compiles nothing.
set(revision "${REVISION}")
if(revision STREQUAL "")
  find_program(GIT_PROGRAM git)
  if(GIT_PROGRAM)
    execute_process(COMMAND ${GIT_PROGRAM} -C ${SOURCE_DIR} describe --always --dirty --abbrev=12
                    OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      set(revision "")
    endif()
  endif()
endif()
if(revision STREQUAL "")
  set(revision unknown)
endif()
file(WRITE ${OUT}.new "#define TOLVANE_REVISION \"${revision}\"\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
