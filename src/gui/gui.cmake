# The Qt desktop front end: tolvane-gui, and the windows' objects shared with the GUI tests.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

file(GLOB TOLVANE_GUI_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/*.h)
list(FILTER TOLVANE_GUI_SOURCES EXCLUDE REGEX "/main\\.cpp$")

add_library(tolvane_gui_objects OBJECT ${TOLVANE_GUI_SOURCES})
set_target_properties(tolvane_gui_objects PROPERTIES AUTOMOC ON)
target_link_libraries(tolvane_gui_objects PUBLIC Qt6::Widgets PRIVATE tolvane_core)

function(tolvane_link_gui target)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:tolvane_gui_objects>
    ${CMAKE_SOURCE_DIR}/src/gui/resources/gui.qrc)
  set_target_properties(${target} PROPERTIES AUTORCC ON AUTOMOC ON)
  target_link_libraries(${target} PRIVATE tolvane_core Qt6::Widgets)
endfunction()

add_executable(tolvane-gui ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
tolvane_link_gui(tolvane-gui)

# Benchmark of a tool run in the main window against the same run without a window.
add_executable(gui_run_bench ${CMAKE_SOURCE_DIR}/bench/gui/gui_run_bench.cpp)
tolvane_link_gui(gui_run_bench)
