# libFuzzer targets: each fuzz/fuzz_*.cpp becomes an executable linked with the fuzzer runtime.
file(GLOB TOLVANE_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/fuzz_*.cpp)
foreach(src ${TOLVANE_FUZZ_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE tolvane_core)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endforeach()

# The project generator makes part of the seed corpora.
add_executable(gen_vbproject ${CMAKE_SOURCE_DIR}/bench/gen_vbproject.cpp)
target_link_libraries(gen_vbproject PRIVATE tolvane_core)
