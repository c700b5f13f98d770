# The component tests start their own Xvfb (testsupport/PrivateXServer) and paint off-screen; the
# OpenGL test uses Mesa's software renderer on it. dl: the X error handler is installed through it.
target_link_libraries(${VELTRIX_UI_TEST_NAME} PRIVATE dl)
set_tests_properties(${VELTRIX_UI_TEST_NAME} PROPERTIES LABELS "ui;tsan")
# Under AddressSanitizer: the leaks of JUCE's GL context and Mesa's driver (see the file).
set_tests_properties(${VELTRIX_UI_TEST_NAME} PROPERTIES ENVIRONMENT_MODIFICATION
    "LSAN_OPTIONS=string_append: suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
