/*
 * Pins down the colour grammar and the palette. The grammar tests feed text to ParseColour with a
 * context whose constants they fill in themselves, and compare either the ARGB value or the full
 * text of the exception. The palette test works on the VColour singleton, so it releases the
 * instance before and after to start from the defaults and leave no changed colour behind.
 */
#include "VColour.h"
#include "tests/HeaderOnlyTestHelpers.h"

#include "basictools/Exception.h"
#include "basictools/tests/core_test_helpers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Veltrix::JuceVeltrixLib;

namespace
{
using Context = UiTest::NoSignalsContext;
using UiTest::MessageOf;
} // namespace

// Six digits get alpha FF and eight carry their own alpha first, with `#`, `0x`, `0X` or no
// prefix. Letter case is not simply ignored for names: RED passes here, while White is refused in
// MalformedValuesThrowTheirTexts.
TEST(ColourGrammar, LiteralsAndNames)
{
    Context context;
    // The expected half-way colour comes from JUCE's own interpolation, so the test does not fix a
    // rounding of its own. Amounts outside 0 to 1 are clamped: 1.7 gives all of colour B and -2
    // all of colour A.
    const juce::Colour mid = juce::Colours::black.interpolatedWith(juce::Colours::white, 0.5f);
    const struct
    {
        const char* text;
        juce::uint32 argb;
    } cases[] = {
        {"#80FF0000", 0x80FF0000},
        {"12AB34", 0xFF12AB34},
        {"0x00ff00", 0xFF00FF00},
        {"0X8000ff00", 0x8000FF00},
        {"red", juce::Colours::red.getARGB()},
        {"  RED ", juce::Colours::red.getARGB()},
        {"white", 0xFFFFFFFF},
        {"mix(#000000,#FFFFFF,0.5)", mid.getARGB()},
        {"mix(#000000,#FFFFFF,1.7)", 0xFFFFFFFF},
        {"mix(#000000,#FFFFFF,-2)", 0xFF000000},
        {"mix(mix(#000000,#FFFFFF,1),red,0)", 0xFFFFFFFF}, // a nested mix works as colour A
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseColour(context, c.text).getARGB(), c.argb) << c.text;
}

// The number after the slash is a percentage that scales the constant's own alpha, so half/100
// stays at 0x80 and does not become opaque. C/25% gives 255 * 0.25 = 63.75, rounded to 64, which
// is 0x40. At zero alpha the red, green and blue parts are still kept.
TEST(ColourGrammar, ConstantsAlphaAndSubstitution)
{
    Context context;
    context.colourConstants["C"] = juce::Colour(0xFF102030);
    context.colourConstants["half"] = juce::Colour(0x80102030);
    context.stringConstants["alias"] = "C";
    context.stringConstants["hex"] = "#00FF00";
    const struct
    {
        const char* text;
        juce::uint32 argb;
    } cases[] = {
        {"C", 0xFF102030},
        {"{C}", 0xFF102030},
        {"C/50", 0x80102030},     // 255 * 50 * 0.01 = 127.5 rounds to 128
        {"{C}/150", 0xFF102030},  // clamped to 100 %
        {"C/25%", 0x40102030},    // trailing characters ignored
        {"C/-3", 0x00102030},
        {"C/nan", 0x00102030},    // NaN is fully transparent
        {"C/1e60", 0xFF102030},   // an overflowing number clamps like any other
        {"half/100", 0x80102030},
        {"alias", 0xFF102030},    // text constant naming a colour constant
        {"alias/50", 0x80102030},
        {"hex", 0xFF00FF00},      // text constant holding a literal
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseColour(context, c.text).getARGB(), c.argb) << c.text;

    // Set last because the flag stays on in this context, and the cases above use the plain {C}
    // form.
    context.dollarBraces = true;
    EXPECT_EQ(ParseColour(context, "${hex}").getARGB(), 0xFF00FF00u);
    // The message quotes the whole input as well as the name that was not found.
    EXPECT_EQ(MessageOf([&] { ParseColour(context, "${nothing}"); }), "In string \"${nothing}\", constant not found: nothing");
}

TEST(ColourGrammar, MalformedValuesThrowTheirTexts)
{
    Context context;
    context.colourConstants["C"] = juce::Colour(0xFF102030);
    // The texts are compared whole, so a change of wording in the parser shows up here. The
    // literal with \xF2 is split in two because e and d are hex digits and would otherwise be read
    // as part of the escape. In the greedy mix case, colour A takes "red,mix(#000000,#FFFFFF", B
    // takes "1)" and the amount is 0, so the error quotes A. The slash form accepts constant names
    // only, which is why #FF0000/50 fails with a different text.
    const struct
    {
        const char* text;
        std::string message;
    } cases[] = {
        {"", "Attribute color empty"},
        {"#FFF", "Attribute color malformed #FFF"},
        {"White", "Attribute color malformed White"},
        {"#12345G", "Attribute color malformed #12345G"},
        {"#1234567890", "Attribute color malformed #1234567890"},
        {"z\xF2" "ed", "Attribute color malformed z\xF2" "ed"}, // malformed UTF-8 is no colour name
        {"mix(red,blue)", "Attribute color malformed mix(red,blue). Expecting color formated as mix(colorA,colorB,amountOfB)."},
        {"mixer", "Attribute color malformed mixer. Expecting color formated as mix(colorA,colorB,amountOfB)."},
        {"mix(,red,0.5)", "Attribute color empty"},
        // The groups are greedy: a nested mix as colour B splits at its own commas.
        {"mix(red,mix(#000000,#FFFFFF,1),0)",
         "Attribute color malformed red,mix(#000000,#FFFFFF. Expecting color formated as mix(colorA,colorB,amountOfB)."},
        {"C/", "Attribute color malformed C/. Expecting color formated as COLOR_NAME/alpha_value."},
        {"/50", "Attribute color malformed /50. Expecting color formated as COLOR_NAME/alpha_value."},
        {"C/50/2", "Attribute color malformed C/50/2. Expecting color formated as COLOR_NAME/alpha_value."},
        {"#FF0000/50", "#FF0000 is not a valid color constant name."},
        {"C/abc", "invalid stof argument"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageOf([&] { ParseColour(context, c.text); }), c.message) << c.text;
    // A null attribute has its own message, distinct from the one for an empty value.
    EXPECT_EQ(MessageOf([&] { ParseColourAttribute(nullptr, context); }), "Attribute color empty - should be tested before calling function");
    EXPECT_EQ(MessageOf([&] { ParseColourLiteralOrThrow("nope"); }), "Attribute color malformed nope");
}

TEST(ColourGrammar, ReadsTheAttributeValueByItsLength)
{
    // The value is not NUL-terminated inside the document buffer: the next bytes must not leak in.
    std::string xml = "<a color=\"#FF0000\" other=\"80\"/>";
    // In non-destructive mode rapidxml writes no terminators and its nodes point into xml, so the
    // string must outlive the document and stay unchanged.
    rapidxml::xml_document<> document;
    document.parse<rapidxml::parse_non_destructive>(xml.data());
    Context context;
    EXPECT_EQ(ParseColourAttribute(document.first_node()->first_attribute("color"), context).getARGB(), 0xFFFF0000u);
}

TEST(Palette, DefaultsSetAndUnknownNames)
{
    CoreTest::TempDir dir;
    CoreTest::InitLoggerWith(dir, CoreTest::ConsoleConf("gui error\n"));
    CoreTest::CoutCapture capture;
    // An earlier test may have created the palette, and only a new instance is sure to hold the
    // defaults.
    VColour::ReleaseInstance();
    VColour* palette = VColour::GetInstance();
    EXPECT_EQ(palette->GetPalette().size(), 23u);
    EXPECT_EQ(palette->GetColour("popupmenu-bg").getARGB(), 0xFF2E3033u);
    EXPECT_EQ(palette->GetColour("scrollbar-bg").getARGB(), 0x00FFFFFFu);
    palette->SetColour("popupmenu-bg", juce::Colour(0xFF010203));
    EXPECT_EQ(palette->GetColour("popupmenu-bg").getARGB(), 0xFF010203u);

    // Reading an unknown name gives opaque red and a log line, whereas setting one throws. The
    // capture is emptied so that only this lookup is examined.
    capture.Clear();
    EXPECT_EQ(palette->GetColour("no-such").getARGB(), 0xFFFF0000u);
    const std::string out = capture.Text();
    EXPECT_NE(out.find("[GetColour] Colour no-such not found.\n"), std::string::npos) << out;
    EXPECT_NE(out.find("| gui"), std::string::npos) << out;

    // Yields an empty string when nothing is thrown, which then fails the prefix check below.
    const std::string message = [&] {
        try
        {
            palette->SetColour("no-such", juce::Colours::red);
        }
        catch (const Veltrix::CException& e)
        {
            return std::string(e.what());
        }
        return std::string();
    }();
    // rfind with position 0 tests for a prefix. The text stops at the colon after the function
    // name, so whatever follows it is not compared.
    EXPECT_EQ(message.rfind("Colour no-such not defined.(Veltrix::JuceVeltrixLib::VColour::SetColour:", 0), 0u) << message;
    EXPECT_EQ(palette->GetPalette().size(), 23u);

    VColour::ReleaseInstance(); // the next instance has the defaults again
    EXPECT_EQ(VColour::GetInstance()->GetColour("popupmenu-bg").getARGB(), 0xFF2E3033u);
    VColour::ReleaseInstance();
    // The logger was set up with dir, so it is released before dir is destroyed at the end of the
    // scope.
    CLog::ReleaseInstance();
}
