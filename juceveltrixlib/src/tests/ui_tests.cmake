# The UI library's own tests paint into juce::Image only (no window, no X server) and run in every
# build, the ThreadSanitizer one included. They need the Debian fonts fonts-dejavu-core and
# fonts-font-awesome (scripts/install-deps.sh).
set_tests_properties(${VELTRIX_UI_TEST_NAME} PROPERTIES LABELS "ui;tsan")
