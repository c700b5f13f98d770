# The dialog tests open real windows and modal loops on their own Xvfb (testsupport/PrivateXServer);
# dl: the X error handler is installed through it.
target_link_libraries(${VELTRIX_UI_TEST_NAME} PRIVATE dl)
set_tests_properties(${VELTRIX_UI_TEST_NAME} PROPERTIES LABELS "ui;tsan")
