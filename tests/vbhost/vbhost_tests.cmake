# The host's stand-in for the IDE's extensibility library (the older connection interface).
tolvane_widl(vbhost_typelib ${CMAKE_SOURCE_DIR}/tests/vbhost/vbext.idl
             ${CMAKE_BINARY_DIR}/vbext.tlb ${TOLVANE_ADDIN_GEN}/vbext_h.h
             COMMENT "widl: vbhost extensibility library")
# The published layout of the older interface, for profile legacy (only its library is used).
tolvane_widl(vbhost_typelib5 ${CMAKE_SOURCE_DIR}/tests/vbhost/vbext5.idl
             ${CMAKE_BINARY_DIR}/vbext5.tlb ${TOLVANE_ADDIN_GEN}/vbext5_h.h
             COMMENT "widl: vbhost extensibility library, published layout")
# The VBA editor's library identity, for profile vba (the VBE answers type information from it).
tolvane_widl(vbhost_typelibvba ${CMAKE_SOURCE_DIR}/tests/vbhost/vbaext.idl
             ${CMAKE_BINARY_DIR}/vbaext.tlb ${TOLVANE_ADDIN_GEN}/vbaext_h.h
             COMMENT "widl: vbhost VBA editor library")
add_dependencies(vbhost vbhost_typelib vbhost_typelib5 vbhost_typelibvba)

# The add-in inside the test host, under Wine: registration and connection (with a virtual
# display for the message boxes), and each tool run inside the add-in compared with tolvane.exe.
find_program(TOLVANE_XVFB_RUN xvfb-run)
add_test(NAME addin_connect
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/vbhost/run.sh connect $<TARGET_FILE:vbhost> $<TARGET_FILE:TolvaneAddIn>)
add_test(NAME addin_tools
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/vbhost/run.sh tools $<TARGET_FILE:vbhost> $<TARGET_FILE:TolvaneAddIn>
                 $<TARGET_FILE:tolvane> ${CMAKE_SOURCE_DIR}/examples/Vendas $<TARGET_FILE:gen_vbproject> 100000)
add_test(NAME addin_register
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/vbhost/run.sh register $<TARGET_FILE:vbhost> $<TARGET_FILE:TolvaneAddIn>
                 $<TARGET_FILE:tolvane> ${TOLVANE_OTHER_WINDOWS_BUILD})
# Registration on 64-bit Windows by the 32-bit tolvane.exe, which registers both DLLs (in the
# 64-bit Wine prefix; skipped without 64-bit Wine). The 64-bit build's own registration is
# addin_register there.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_test(NAME addin_register64
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/vbhost/run.sh register64 $<TARGET_FILE:vbhost> $<TARGET_FILE:TolvaneAddIn>
                   $<TARGET_FILE:tolvane>)
  set_tests_properties(addin_register64 PROPERTIES SKIP_RETURN_CODE 77)
endif()
# tolvane doctor on each profile's IDE, healthy and with broken registrations.
add_test(NAME addin_doctor
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/vbhost/run.sh doctor $<TARGET_FILE:vbhost> $<TARGET_FILE:TolvaneAddIn>
                 $<TARGET_FILE:tolvane> ${TOLVANE_OTHER_WINDOWS_BUILD})
# Every tool with the add-in's calls into the IDE failing one by one (a VB error, a disconnected
# object, a released object, a bad text pointer) and the add-in disconnected inside a run.
add_test(NAME addin_faults
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/vbhost/run.sh faults $<TARGET_FILE:vbhost> $<TARGET_FILE:TolvaneAddIn>
                 $<TARGET_FILE:gen_vbproject> 10000)
# The tests above each register and unregister the add-in in a Wine prefix of their own (run.sh):
# they may run side by side.
# The add-in's windows inside the host's main window, used as a user would (under Xvfb).
add_test(NAME addin_windows
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/vbhost/run.sh windows $<TARGET_FILE:vbhost> $<TARGET_FILE:TolvaneAddIn>
                 $<TARGET_FILE:tolvane> ${CMAKE_SOURCE_DIR}/examples/Vendas)
set_tests_properties(addin_windows PROPERTIES RUN_SERIAL TRUE)
