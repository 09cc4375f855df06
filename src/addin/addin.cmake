# Tolvane.dll, the in-process COM add-in the VB6 IDE loads (Windows target only): the type
# library compiled by widl from tolvane.idl and embedded as resource TYPELIB 1, and the Connect
# class over the toolkit-free connection logic; with the libraries of the COM host and of the
# connection's Windows half, which tolvane.exe links too.
include(cmake/widl.cmake)
set(TOLVANE_ADDIN_GEN ${CMAKE_BINARY_DIR}/addin-gen)
file(MAKE_DIRECTORY ${TOLVANE_ADDIN_GEN})
tolvane_widl(tolvane_typelib ${CMAKE_SOURCE_DIR}/src/addin/tolvane.idl
             ${TOLVANE_ADDIN_GEN}/tolvane.tlb ${TOLVANE_ADDIN_GEN}/tolvane_h.h
             COMMENT "widl: Tolvane type library")

# The COM-backed host (src/comhost): the IDE's objects by late binding, the trace log, the
# older connection interface read from type information.
file(GLOB TOLVANE_COM_SOURCES CONFIGURE_DEPENDS src/comhost/*.cpp)
add_library(tolvane_com STATIC ${TOLVANE_COM_SOURCES})
target_link_libraries(tolvane_com PUBLIC tolvane_core ole32 oleaut32 uuid user32)
target_include_directories(tolvane_com PUBLIC ${TOLVANE_ADDIN_GEN})
add_dependencies(tolvane_com tolvane_typelib)

# The connection's Windows half (src/connect/win32): the registration of the COM server and its
# diagnosis (doctor), shared by the DLL, tolvane.exe and the tests.
file(GLOB TOLVANE_CONNECT_WIN32_SOURCES CONFIGURE_DEPENDS src/connect/win32/*.cpp)
add_library(tolvane_connect_win32 STATIC ${TOLVANE_CONNECT_WIN32_SOURCES})
target_link_libraries(tolvane_connect_win32 PUBLIC tolvane_com advapi32 shell32)

# tolvane.exe register / unregister / doctor.
target_link_libraries(tolvane PRIVATE tolvane_connect_win32)

add_library(TolvaneAddIn SHARED
  src/addin/server.cpp src/addin/connectobject.cpp src/addin/tools.cpp src/addin/addin.rc src/addin/tolvane.def
  src/addin/forms/win32ui.cpp src/addin/forms/addinform.cpp src/addin/forms/logform.cpp
  src/addin/forms/resultform.cpp src/addin/forms/codepane.cpp)
set_target_properties(TolvaneAddIn PROPERTIES OUTPUT_NAME Tolvane PREFIX "")
target_link_libraries(TolvaneAddIn PRIVATE tolvane_connect_win32 comctl32 gdi32)
set_source_files_properties(src/addin/addin.rc PROPERTIES OBJECT_DEPENDS
                            "${TOLVANE_ADDIN_GEN}/tolvane.tlb;${CMAKE_SOURCE_DIR}/src/addin/forms/tolvane.manifest;${CMAKE_SOURCE_DIR}/src/addin/forms/toolbar.bmp;${TOLVANE_GENERATED}/tolvane_version.rc")
target_include_directories(TolvaneAddIn PRIVATE ${TOLVANE_ADDIN_GEN})
# windres finds tolvane.tlb through the include path.
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${TOLVANE_ADDIN_GEN} -I${CMAKE_SOURCE_DIR}/src/addin/forms")
# Nothing but system DLLs imported: the C++ runtime and winpthread are linked in.
target_link_options(TolvaneAddIn PRIVATE -static -static-libgcc -static-libstdc++
                    -Wl,--enable-stdcall-fixup -Wl,--kill-at)

if(TOLVANE_BUILD_TESTS)
  # vbhost.exe: the test host that plays the IDE for the add-in (tests/vbhost).
  add_executable(vbhost tests/vbhost/vbhost.cpp tests/vbhost/hostobjects.cpp tests/vbhost/addinwindows.cpp
                 tests/vbhost/faults.cpp)
  target_link_libraries(vbhost PRIVATE tolvane_connect_win32 comctl32 gdi32)
  target_link_options(vbhost PRIVATE -municode)
  add_dependencies(vbhost TolvaneAddIn)
  include(tests/vbhost/vbhost_tests.cmake)
endif()
