# Qt Test of the windows, run headless.
find_package(Qt6 REQUIRED COMPONENTS Test)
file(GLOB TOLVANE_GUI_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp
  ${CMAKE_CURRENT_LIST_DIR}/*.h)
add_executable(test_gui ${TOLVANE_GUI_TEST_SOURCES})
tolvane_link_gui(test_gui)
target_include_directories(test_gui PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(test_gui PRIVATE Qt6::Test)
target_compile_definitions(test_gui PRIVATE TOLVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  TOLVANE_CLI_PATH="$<TARGET_FILE:tolvane>")
add_dependencies(test_gui tolvane tolvane-gui)
add_test(NAME test_gui COMMAND test_gui)
set_tests_properties(test_gui PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
