# Type libraries from IDL with widl (Windows target only).
find_program(TOLVANE_WIDL NAMES ${TOLVANE_MINGW_PREFIX}-widl widl REQUIRED)
# Debian's MinGW packages ship no .idl files; Wine's development files (libwine-dev:i386) have
# oaidl.idl and friends, and Wine's stdole2.tlb of the target's bitness (wine32, wine64) is what
# importlib reads.
find_path(TOLVANE_WINE_IDL_DIR oaidl.idl PATHS /usr/include/wine/wine/windows NO_CMAKE_FIND_ROOT_PATH REQUIRED)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  # The type library is built for SYS_WIN64: pointer-sized members (hWnd, LONG_PTR) take
  # eight bytes there.
  set(TOLVANE_WIDL_TARGET --win64)
  set(TOLVANE_WINE_TLB_HINT /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
else()
  set(TOLVANE_WIDL_TARGET --win32)
  set(TOLVANE_WINE_TLB_HINT /usr/lib/i386-linux-gnu/wine/i386-windows)
endif()
find_path(TOLVANE_WINE_TLB_DIR stdole2.tlb PATHS ${TOLVANE_WINE_TLB_HINT} NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)

# tolvane_widl(TARGET IDL TLB HEADER [COMMENT text]): compiles IDL into the type library TLB
# and the C header HEADER; TARGET is a custom target other targets can depend on.
function(tolvane_widl target idl tlb header)
  cmake_parse_arguments(ARG "" "COMMENT" "" ${ARGN})
  if(NOT ARG_COMMENT)
    set(ARG_COMMENT "widl: ${idl}")
  endif()
  add_custom_command(
    OUTPUT ${tlb} ${header}
    COMMAND ${TOLVANE_WIDL} ${TOLVANE_WIDL_TARGET} -I${TOLVANE_WINE_IDL_DIR} -L${TOLVANE_WINE_TLB_DIR} -t -h
            -H ${header} -o ${tlb} ${idl}
    DEPENDS ${idl}
    COMMENT "${ARG_COMMENT}")
  add_custom_target(${target} DEPENDS ${tlb} ${header})
endfunction()
