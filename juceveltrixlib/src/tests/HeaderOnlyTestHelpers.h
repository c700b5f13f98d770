#pragma once
// Helpers any of the UI library's test programs may use. Each test folder is its own program and
// links only its own sources, so these stay inline.

#include "DeclarativeUI/UIBuilderUtils.h"

#include "basictools/Exception.h"

#include <functional>
#include <string>

namespace UiTest
{
// A builder context that knows no signals and no slots: enough for colour and attribute parsing.
struct NoSignalsContext : Veltrix::JuceVeltrixLib::BasicShared
{
    Veltrix::JuceVeltrixLib::DeclarativeUI::Signals* FindSignals(const std::string&) override { return nullptr; }
    Veltrix::JuceVeltrixLib::DeclarativeUI::Slots* FindSlots(const std::string&) override { return nullptr; }
};

// The CException text without its "(file:line)" tail, so that tests do not depend on where the
// throw stands; "<no exception>" when f throws none.
inline std::string MessageOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const Veltrix::CException& e)
    {
        std::string text = e.what();
        return text.substr(0, text.rfind('('));
    }
    return "<no exception>";
}
} // namespace UiTest
