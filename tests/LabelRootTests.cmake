# Read by CTest after the test binaries have listed their tests (each list is <binary>_TESTS):
# every test of a suite named <Name>AsRoot gets the label "root" beside its binary's own.
foreach(binary_label IN ITEMS "headless_tests;headless" "gl_tests;gl")
  list(GET binary_label 0 binary)
  list(GET binary_label 1 label)
  foreach(test IN LISTS ${binary}_TESTS)
    if(test MATCHES "^[A-Za-z0-9_]+AsRoot\\.")
      set_tests_properties("${test}" PROPERTIES LABELS "${label};root")
    endif()
  endforeach()
endforeach()
