# upd_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [INSIDE lib...] [TIMEOUT seconds])
# One GoogleTest executable; its cases are registered with CTest one by one. INSIDE names the
# libraries whose private headers the test reaches (UpdLayering.cmake). Every test program links
# the tests' own helpers (tests/support, included as "support/<header>.h").
function(upd_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;INSIDE" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gtest_main)
  upd_private_headers(${T_NAME} ${T_INSIDE})
  target_compile_definitions(${T_NAME} PRIVATE
    UPD_SHARED_DIR="${UPD_SHARED_DIR}"
    UPD_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    UPD_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # A time limit ends a test that hangs; it measures nothing.
  set(LIMIT)
  if(T_TIMEOUT)
    set(LIMIT TIMEOUT ${T_TIMEOUT})
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8" ${LIMIT})
endfunction()
