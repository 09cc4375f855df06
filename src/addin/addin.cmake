# Tolvane.dll, the in-process COM add-in the VB6 IDE loads (Windows target only): the type
# library compiled by widl from tolvane.idl and embedded as resource TYPELIB 1, the COM-backed
# object model and the Connect class over the toolkit-free connection logic.
include(cmake/widl.cmake)
set(TOLVANE_ADDIN_GEN ${CMAKE_BINARY_DIR}/addin-gen)
file(MAKE_DIRECTORY ${TOLVANE_ADDIN_GEN})
tolvane_widl(tolvane_typelib ${CMAKE_SOURCE_DIR}/src/addin/tolvane.idl
             ${TOLVANE_ADDIN_GEN}/tolvane.tlb ${TOLVANE_ADDIN_GEN}/tolvane_h.h
             COMMENT "widl: Tolvane type library")

# The COM-backed host, the registration and the diagnosis of it (doctor), shared by the DLL,
# tolvane.exe and the tests.
add_library(tolvane_com STATIC
  src/comhost/cp1252.cpp src/comhost/dispatch.cpp src/comhost/comhost.cpp src/connect/win32/registry.cpp src/connect/win32/doctor.cpp
  src/comhost/trace.cpp src/addin/legacy.cpp)
target_link_libraries(tolvane_com PUBLIC tolvane_core ole32 oleaut32 uuid advapi32 user32 shell32)
target_include_directories(tolvane_com PUBLIC ${TOLVANE_ADDIN_GEN})
add_dependencies(tolvane_com tolvane_typelib)

# tolvane.exe register / unregister.
target_link_libraries(tolvane PRIVATE tolvane_com)

add_library(TolvaneAddIn SHARED
  src/addin/server.cpp src/addin/connectobject.cpp src/addin/addin.rc src/addin/tolvane.def
  src/addin/forms/win32ui.cpp src/addin/forms/addinform.cpp src/addin/forms/logform.cpp
  src/addin/forms/resultform.cpp src/addin/forms/codepane.cpp)
set_target_properties(TolvaneAddIn PROPERTIES OUTPUT_NAME Tolvane PREFIX "")
target_link_libraries(TolvaneAddIn PRIVATE tolvane_com comctl32 gdi32)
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
  add_executable(vbhost tests/vbhost/vbhost.cpp tests/vbhost/hostobjects.cpp tests/vbhost/addinwindows.cpp)
  target_link_libraries(vbhost PRIVATE tolvane_com comctl32 gdi32)
  target_link_options(vbhost PRIVATE -municode)
  add_dependencies(vbhost TolvaneAddIn)
  include(tests/vbhost/vbhost_tests.cmake)
endif()
