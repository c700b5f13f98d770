# The graphics tests need no display and no servers; the concurrency test is meant for the
# ThreadSanitizer stage.
set_tests_properties(${VELTRIX_UI_TEST_NAME} PROPERTIES LABELS "ui;tsan")
