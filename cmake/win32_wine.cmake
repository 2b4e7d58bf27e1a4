# Running the Win32 test programs under Wine.
#
# Every program added with add_test(NAME ... COMMAND <target>) runs through
# scripts/wine-run.sh (CMAKE_CROSSCOMPILING_EMULATOR, set in the top-level
# CMakeLists.txt) in the prefix ${KVJF_WINEPREFIX}. The fixture below creates
# that prefix on the first run and keeps one wine server up while the tests
# run, so that each program starts in a fraction of a second.
#
# kvjf_win32_test(NAME COMMAND...): a test that runs after the prefix is ready.
add_test(NAME wine_prefix_start COMMAND ${KVJF_WINE_RUN} --start)
add_test(NAME wine_prefix_stop COMMAND ${KVJF_WINE_RUN} --stop)
set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine)

function(kvjf_win32_test name)
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 600)
endfunction()
