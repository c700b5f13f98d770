#pragma once
// The test instrument's editor: one plain X11 child window inside the window the host gives,
// with its own display connection. Everything runs on the host's GUI thread.

#include <cstdint>

struct _XDisplay;

class TestVst2Editor
{
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 300;

    TestVst2Editor() = default;
    ~TestVst2Editor();
    TestVst2Editor(const TestVst2Editor&) = delete;
    TestVst2Editor& operator=(const TestVst2Editor&) = delete;

    // Creates and maps the window inside parent (an X11 window id); false without a display.
    bool Open(std::uintptr_t parent);
    // Handles pending X events; answers how many it took.
    int Idle();
    void Close();

    std::uintptr_t Window() const { return m_window; }

private:
    _XDisplay* m_display = nullptr;
    std::uintptr_t m_window = 0;
};
