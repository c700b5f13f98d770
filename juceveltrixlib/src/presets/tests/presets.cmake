# The preset records and the performance thread: the thread's tests also run under ThreadSanitizer.
set_tests_properties(${VELTRIX_UI_TEST_NAME} PROPERTIES LABELS "presets;tsan")
