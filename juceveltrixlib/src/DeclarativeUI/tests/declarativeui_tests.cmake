# The component tests start their own Xvfb (testsupport/PrivateXServer) and paint off-screen; the
# OpenGL test uses Mesa's software renderer on it. dl: the X error handler is installed through it.
target_link_libraries(${VELTRIX_UI_TEST_NAME} PRIVATE dl)
set_tests_properties(${VELTRIX_UI_TEST_NAME} PROPERTIES LABELS "ui;tsan")
