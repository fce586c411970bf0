# Helpers shared by the folders' CMakeLists.

# vsk_platform_module(<name> SOURCES ... [DEPS ...])
# A static piece of the platform layer; all of them together make the shared library vskrt.
# Tests of a platform folder link its module directly; everything else links vskrt.
function(vsk_platform_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(vsk_${name} STATIC ${ARG_SOURCES})
  target_include_directories(vsk_${name} PUBLIC ${PROJECT_SOURCE_DIR}/platform)
  target_link_libraries(vsk_${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY VSK_PLATFORM_MODULES vsk_${name})
endfunction()

# vsk_test(<name> SOURCES ... LIBS ...): one GoogleTest program, registered with CTest.
function(vsk_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Qt6::Test)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
endfunction()

# vsk_bench(<name> SOURCES ... LIBS ...): one benchmark program under build/bench.
function(vsk_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
