#pragma once
// Small real implementations of the drawable interfaces and helpers shared by the graphics tests.

#include "DeclarativeUI/UIBuilderUtils.h"
#include "graphics/IDrawable.h"
#include "tests/HeaderOnlyTestHelpers.h"

#include "basictools/Exception.h"

#include <functional>
#include <string>
#include <vector>

namespace GraphicsTest
{
using Context = UiTest::NoSignalsContext;

struct CountingRepaintHandler : Veltrix::JuceVeltrixLib::IDrawable::RepaintHandler
{
    std::vector<Veltrix::JuceVeltrixLib::IDrawable*> requests;
    void RequestRepaint(Veltrix::JuceVeltrixLib::IDrawable* drawable) override { requests.push_back(drawable); }
};

struct FixedScale : Veltrix::JuceVeltrixLib::IScaleSource
{
    explicit FixedScale(float f) : factor(f) {}
    float factor;
    float GetScaleFactor() const override { return factor; }
};

// A document parsed in place from text (names and values are not terminated in the buffer).
struct Doc
{
    explicit Doc(std::string text) : buffer(std::move(text)) { document.parse<rapidxml::parse_non_destructive>(buffer.data()); }
    rapidxml::xml_node<>* Root() const { return document.first_node(); }
    std::string buffer;
    rapidxml::xml_document<> document;
};

using UiTest::MessageOf;
} // namespace GraphicsTest
