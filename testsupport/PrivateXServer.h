#pragma once
// A private X server for a test: `Xvfb -displayfd 3 -screen 0 <size> -nolisten tcp`. Xvfb picks
// the display number itself (the first whose lock file it can take, so two test programs never
// share one) and writes it to the descriptor once it accepts connections; Start then connects
// once with XOpenDisplay to be sure. The server runs as a ChildProcess (no pipes of the test,
// dies with the starting thread) and is stopped by pid in Stop or the destructor.

#include "testsupport/ChildProcess.h"

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace Veltrix::TestSupport {

class PrivateXServer
{
public:
    struct Options
    {
        std::string screen = "1024x768x24";                  // WIDTHxHEIGHTxDEPTH of screen 0
        bool exportDisplay = false;                          // point DISPLAY at it until Stop
        std::chrono::milliseconds startTimeout{std::chrono::seconds(10)};
    };

    PrivateXServer() : PrivateXServer(Options{}) {}
    explicit PrivateXServer(Options options) : mOptions(std::move(options)) {}
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Starts the server and waits until a client can connect; false with the reason otherwise.
    bool Start(std::string* error = nullptr);
    // Stops the server by pid and gives DISPLAY back its earlier value (or none).
    void Stop();

    bool Running() const { return mProcess.Running(); }
    const std::string& Display() const { return mDisplay; } // ":<number>", empty when not running
    pid_t Pid() const { return mProcess.Pid(); }

private:
    bool StartOnce(std::string* error);

    Options mOptions;
    ChildProcess mProcess;
    std::string mDisplay;
    std::optional<std::string> mSavedDisplay; // DISPLAY before we set it; set only when exported
    bool mExported = false;
};

// A JUCE program built as an application answers X errors (a window manager's atom missing on a
// bare Xvfb) itself; in a test process Xlib's default handler would end the process. Call once
// the framework is initialised: every later X error is ignored.
void IgnoreXErrors();

} // namespace Veltrix::TestSupport
