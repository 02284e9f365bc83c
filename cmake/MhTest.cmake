# mh_add_test(<name> SOURCES a.cpp ... LIBS lib ...)
# One QtTest executable registered with CTest, run headless.
function(mh_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;MH_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures"
    TIMEOUT 300)
endfunction()
