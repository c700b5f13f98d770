// The look-and-feel file: every element kind with its effects and its error texts, includes
// through real files of a temporary resource folder (missing, wrong root, nested, recursive), and
// the singleton's release of the palette, the font registry and the framework default.

#include "BaseLookAndFeel.h"
#include "VColour.h"
#include "VFont.h"
#include "VLookAndFeel.h"

#include "tests/UiTestSupport.h"

#include "basictools/Exception.h"
#include "basictools/Log.h"
#include "basictools/Resources.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Veltrix::JuceVeltrixLib;

namespace
{
// Both system fonts are read by SetUp, so each test in this file depends on them being installed
// at these paths.
const std::string kAwesomeFile = "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf";
const std::string kDejaVuFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A resource folder with the look-and-feel's three fonts, fresh singletons and a log capture.
class LookAndFeelXmlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // CoreTest::ReadFile is taken to give an empty string for a font that can't be read, which
        // the two checks below turn into a named package to install.
        const std::string awesome = CoreTest::ReadFile(kAwesomeFile);
        const std::string dejavu = CoreTest::ReadFile(kDejaVuFile);
        // A fatal failure here leaves SetUp at once; GoogleTest then skips the test body but still
        // runs TearDown, where resetting the still null m_log does nothing.
        ASSERT_FALSE(awesome.empty()) << "needs the Debian package fonts-font-awesome";
        ASSERT_FALSE(dejavu.empty()) << "needs the Debian package fonts-dejavu-core";
        UiTest::WriteFileIn(m_resources, "fonts/fontawesome-webfont.ttf", awesome);
        // The same icon font bytes serve under two names, and DejaVu stands in under the Inter
        // name: the files must exist and load under these names, while no test depends on their
        // real glyph shapes.
        UiTest::WriteFileIn(m_resources, "fonts/Veltrix.ttf", awesome);
        UiTest::WriteFileIn(m_resources, "fonts/Inter-Regular.ttf", dejavu);
        Veltrix::Resources::ReleaseInstance();
        // The folder is registered before a test body creates its first look-and-feel, so fonts
        // and included files are looked up in the temporary folder from the start.
        Veltrix::Resources::GetInstance()->AddNewResourcesPath(m_resources.Str());
        VLookAndFeel::ReleaseInstance();
        VColour::ReleaseInstance();
        VFont::ReleaseInstance();
        // Capturing begins after the singletons were released, so the log a test counts in starts
        // with its own work.
        m_log = std::make_unique<UiTest::LogCapture>();
    }
    void TearDown() override
    {
        VLookAndFeel::ReleaseInstance();
        // Releasing the look-and-feel already releases the palette and the fonts, but a test may
        // have used the palette without a VLookAndFeel, or again after releasing it, so both are
        // released here as well.
        VColour::ReleaseInstance();
        VFont::ReleaseInstance();
        Veltrix::Resources::ReleaseInstance();
        // The capture is destroyed while the log singleton still exists; with the two lines
        // swapped, its destructor would run after CLog's release.
        m_log.reset();
        CLog::ReleaseInstance();
    }

    // The name is relative to the resource folder and may contain a subfolder, as in "sub/b.xml".
    void Write(const std::string& name, const std::string& text) { UiTest::WriteFileIn(m_resources, name, text); }
    // The parts are joined without normalising, so "sub/../a.xml" keeps its ".." in the result.
    // The recursion test relies on this to match the path in the error text.
    std::string PathOf(const std::string& name) const { return (m_resources.Path() / name).string(); }

    UiTest::TempDir m_resources;
    std::unique_ptr<UiTest::LogCapture> m_log;
};

// Parses "<lookandfeel>body</lookandfeel>" and runs the loader; answers the exception text, or
// the empty text when it succeeded.
std::string Load(const std::string& body, const std::function<bool(const rapidxml::xml_node<>*)>& loader)
{
    // rapidxml parses in place: it writes into this buffer, and the nodes point into it. The text
    // therefore has to be a modifiable copy, declared before the document so that it outlives it.
    std::string text = "<lookandfeel>" + body + "</lookandfeel>";
    rapidxml::xml_document<> document;
    // Parsing stands outside the try block, so malformed XML in a test body escapes as a rapidxml
    // exception and is not mistaken for an error text of the loader.
    document.parse<0>(text.data());
    try
    {
        // A loader that returns false without throwing marks the test as failed here, yet Load
        // still answers the empty text. Callers thus need not check the return value themselves.
        EXPECT_TRUE(loader(document.first_node()));
    }
    catch (const Veltrix::CException& error)
    {
        return error.what();
    }
    return {};
}

std::string LoadInto(BaseLookAndFeel& lookAndFeel, const std::string& body)
{
    // A new context for each call means no text constants and default settings. A test that needs
    // substitution has to call Load with a context of its own.
    DeclarativeUI::SShared context;
    return Load(body, [&](const rapidxml::xml_node<>* element) { return lookAndFeel.InitFromXML(element, context); });
}

std::string Rooted(const std::string& lookAndFeelBody)
{
    // An included file carries "lookandfeel" below a "rootnode", whereas Load passes the
    // "lookandfeel" element itself; bodies for files therefore need this extra level.
    return "<rootnode><lookandfeel>" + lookAndFeelBody + "</lookandfeel></rootnode>";
}

// The value reads as 0xAARRGGBB, so an opaque "#102030" comes back as 0xFF102030.
juce::uint32 Framework(const juce::LookAndFeel& lookAndFeel, int id) { return lookAndFeel.findColour(id).getARGB(); }

// Searching backwards from position 0 can match only at the very start. Tests compare prefixes
// because the exception texts go on after the part that matters. An empty prefix matches any text.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
} // namespace

// Each element kind, through the palette's look-and-feel: what it changes, or the error it throws.
TEST_F(LookAndFeelXmlTest, ElementKindsThroughThePalette)
{
    struct Case
    {
        const char* what;
        std::string body;
        std::string error; // prefix of the exception text; empty: no exception
        // May be left empty when the error text says enough. It also runs after an expected error,
        // to see what the failed load left behind.
        std::function<void(const VLookAndFeel&)> check;
    };
    const std::vector<Case> cases = {
        {"empty element keeps every default", "", "",
         [](const VLookAndFeel& l) {
             // The two sizes pin the complete set of constants the constructor registers. Since
             // unknown names are refused on load, adding a constant there means changing the count
             // here too.
             EXPECT_EQ(l.GetConstants().size(), 7u);
             EXPECT_FLOAT_EQ(l.GetConstant("combo-roundedcorner"), 5.0f);
             EXPECT_FLOAT_EQ(l.GetConstant("popupmenu-item-height"), 32.0f);
             EXPECT_FLOAT_EQ(l.GetConstant("scrollbar-thumbindent"), 2.0f);
             EXPECT_EQ(l.GetStringConstants().size(), 2u);
             EXPECT_EQ(l.GetStringConstant("popupmenu-tick-icon"), "");
             EXPECT_TRUE(l.UsesFrameworkToggle());
             // Every customisable id holds its palette colour.
             for (const auto& [name, ids] : BaseLookAndFeel::CustomisableColourIds())
                 for (const int id : ids)
                     EXPECT_EQ(Framework(l, id), VColour::GetInstance()->GetColour(name).getARGB()) << name;
         }},
        {"palette colour outside the table: palette only", R"(<colour name="window-bg" value="#102030"/>)", "",
         [](const VLookAndFeel& l) {
             EXPECT_EQ(VColour::GetInstance()->GetColour("window-bg").getARGB(), 0xFF102030u);
             // "window-bg" has no framework id, so the popup background must still show the
             // default of "popupmenu-bg".
             EXPECT_EQ(Framework(l, juce::PopupMenu::backgroundColourId), 0xFF2E3033u);
         }},
        {"customisable colour reaches its framework id", R"(<colour name="popupmenu-bg" value="0x80112233"/>)", "",
         [](const VLookAndFeel& l) {
             // Eight hex digits carry their own alpha, here 0x80, while the six-digit form in the
             // row above gets 0xFF. The palette and the framework id must agree on it.
             EXPECT_EQ(Framework(l, juce::PopupMenu::backgroundColourId), 0x80112233u);
             EXPECT_EQ(VColour::GetInstance()->GetColour("popupmenu-bg").getARGB(), 0x80112233u);
         }},
        {"combo-box text feeds three ids", R"(<colour name="combobox-text" value="red"/>)", "",
         [](const VLookAndFeel& l) {
             // One name in the customisable table can stand for several framework ids, and a
             // single entry has to set them all.
             for (const int id : {juce::ComboBox::textColourId, juce::ComboBox::buttonColourId,
                                  juce::ComboBox::arrowColourId})
                 EXPECT_EQ(Framework(l, id), juce::Colours::red.getARGB());
         }},
        {"separator id", R"(<colour name="popupmenu-separator-color" value="#010203"/>)", "",
         [](const VLookAndFeel& l) { EXPECT_EQ(Framework(l, kPopupMenuSeparatorColourId), 0xFF010203u); }},
        {"colour outside the palette", R"(<colour name="no-such" value="red"/>)", "Colour no-such not defined.", {}},
        {"colour without name", R"(<colour value="red"/>)", "Attribute (name) required not defined(VLookAndFeel:", {}},
        {"colour without value", R"(<colour name="popupmenu-bg"/>)", "Attribute (value) required not defined(VLookAndFeel:", {}},
        {"malformed colour value", R"(<colour name="popupmenu-bg" value="nocolour"/>)", "Attribute color malformed nocolour", {}},
        {"constant 12.5", R"(<constants name="combo-txt-padding" value="12.5"/>)", "",
         [](const VLookAndFeel& l) { EXPECT_FLOAT_EQ(l.GetConstant("combo-txt-padding"), 12.5f); }},
        {"constant that is no number", R"(<constants name="combo-txt-padding" value="abc"/>)", "",
         [](const VLookAndFeel& l) { EXPECT_FLOAT_EQ(l.GetConstant("combo-txt-padding"), 0.0f); }},
        {"constant with an expression is not evaluated", R"(<constants name="combo-roundedcorner" value="2*4"/>)", "",
         [](const VLookAndFeel& l) { EXPECT_FLOAT_EQ(l.GetConstant("combo-roundedcorner"), 2.0f); }},
        {"unknown constant",
         R"(<constants name="no-such" value="1"/>)",
         "Attribute no-such not initialized on lookandfeel CTOR(Veltrix::JuceVeltrixLib::BaseLookAndFeel::InitFromXML:", {}},
        {"constant without value", R"(<constants name="combo-txt-padding"/>)", "Attribute (value) required not defined", {}},
        {"string as written", R"(<string name="popupmenu-tick-icon" value=" x&#xF00C; "/>)", "",
         [](const VLookAndFeel& l) { EXPECT_EQ(l.GetStringConstant("popupmenu-tick-icon"), " x\xEF\x80\x8C "); }},
        {"unknown string",
         R"(<string name="no-such" value="1"/>)",
         "Attribute no-such not initialized on lookandfeel <string>(Veltrix::JuceVeltrixLib::BaseLookAndFeel::InitFromXML:", {}},
        {"string without name", R"(<string value="1"/>)", "Attribute (name) required not defined", {}},
        {"user_togglebutton", "<user_togglebutton/>", "",
         [](const VLookAndFeel& l) { EXPECT_FALSE(l.UsesFrameworkToggle()); }},
        {"unknown element", "<colours/>", "[XML] Invalid Node in LookAndFeel: colours(VLookAndFeel:", {}},
        {"xmlfile without filename", "<xmlfile/>", "Attribute (filename) required not defined(VLookAndFeel:", {}},
        {"comments and text between entries are no entries", "<!-- note --> text <user_togglebutton/>", "",
         [](const VLookAndFeel& l) { EXPECT_FALSE(l.UsesFrameworkToggle()); }},
        {"the first failure stops the load, earlier entries stay",
         R"(<constants name="combo-txt-padding" value="7"/><bogus/><constants name="combo-roundedcorner" value="9"/>)",
         "[XML] Invalid Node in LookAndFeel: bogus",
         [](const VLookAndFeel& l) {
             // Nothing is rolled back: the 7 read before the bogus element stays, while the 9
             // after it is never reached and the constant keeps its default of 5.
             EXPECT_FLOAT_EQ(l.GetConstant("combo-txt-padding"), 7.0f);
             EXPECT_FLOAT_EQ(l.GetConstant("combo-roundedcorner"), 5.0f);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Without this, values would leak from row to row; the 0x80112233 set for "popupmenu-bg",
        // for example, would still be in the palette for the rows that follow.
        VLookAndFeel::ReleaseInstance(); // fresh look-and-feel, palette and fonts
        VLookAndFeel& lookAndFeel = *VLookAndFeel::GetInstance();
        const std::string error = LoadInto(lookAndFeel, c.body);
        // The empty text needs its own exact comparison, because StartsWith with an empty prefix
        // would accept any error.
        if (c.error.empty())
            EXPECT_EQ(error, "");
        else
            EXPECT_TRUE(StartsWith(error, c.error)) << error;
        if (c.check)
            c.check(lookAndFeel);
    }
}

// The default callback of other look-and-feels: colours go straight to the framework ids, and only
// names of the customisable table are accepted.
TEST_F(LookAndFeelXmlTest, DefaultCallbackSetsFrameworkIdsDirectly)
{
    // A plain BaseLookAndFeel, without the VLookAndFeel singleton, so that the colour handling of
    // the base class itself is exercised.
    BaseLookAndFeel lookAndFeel("other");
    EXPECT_EQ(lookAndFeel.GetName(), "other");
    EXPECT_EQ(LoadInto(lookAndFeel, R"(<colour name="scrollbar-thumb" value="#445566"/>)"), "");
    EXPECT_EQ(Framework(lookAndFeel, juce::ScrollBar::thumbColourId), 0xFF445566u);
    EXPECT_EQ(VColour::GetInstance()->GetColour("scrollbar-thumb").getARGB(), 0xFF878584u); // palette untouched

    // The palette knows this name, and VLookAndFeel accepts it, but it has no entry in the
    // customisable table; here that makes it an error.
    const std::string error = LoadInto(lookAndFeel, R"(<colour name="window-bg" value="#445566"/>)");
    EXPECT_TRUE(StartsWith(error, "Colour window-bg is not a part of the colors available for look'n'feel customization."
                                  "(Veltrix::JuceVeltrixLib::BaseLookAndFeel::InitFromXML"))
        << error;
    // The refused value must not have reached the palette on the way to the exception.
    EXPECT_EQ(VColour::GetInstance()->GetColour("window-bg").getARGB(), 0xFF27272Du);
}

// The fixed framework colours of the constructor, and a null element.
TEST_F(LookAndFeelXmlTest, ConstructorColoursAndNullElement)
{
    VLookAndFeel& lookAndFeel = *VLookAndFeel::GetInstance();
    DeclarativeUI::SShared context;
    // A null element counts as success and changes nothing, so the values checked below are still
    // those of the constructor.
    EXPECT_TRUE(lookAndFeel.InitFromXML(nullptr, context));
    // The comparison covers all four channels: 0x00000000 and 0x00FFFFFF are both fully
    // transparent, but they are not interchangeable here.
    const std::pair<int, juce::uint32> fixed[] = {
        {juce::TextButton::buttonColourId, 0xFF111111},         {juce::TextButton::textColourOnId, 0xFF99B9E7},
        {juce::ComboBox::outlineColourId, 0x00000000},          {juce::Label::textColourId, 0xFFD3D3D3},
        {juce::TextEditor::shadowColourId, 0xFF555555},         {juce::CaretComponent::caretColourId, 0xFFFFFFFF},
        {juce::TooltipWindow::backgroundColourId, 0xFF103D6A},  {juce::TooltipWindow::outlineColourId, 0xFF9AE6FF},
        {juce::Slider::textBoxOutlineColourId, 0x00000000},     {juce::ScrollBar::backgroundColourId, 0x00FFFFFF},
        {juce::PopupMenu::highlightedBackgroundColourId, 0xFF1B1C1F},
    };
    for (const auto& [id, argb] : fixed)
        EXPECT_EQ(Framework(lookAndFeel, id), argb) << std::hex << id;
    EXPECT_EQ(lookAndFeel.getAlertBoxWindowFlags(), juce::ComponentPeer::windowHasDropShadow);
}

// Includes: missing (info line with an empty path, the load goes on), wrong root, no
// "lookandfeel", nested with constant substitution and the toggle switch in an included file.
TEST_F(LookAndFeelXmlTest, IncludedFiles)
{
    Write("inner.xml", Rooted(R"(<colour name="popupmenu-text" value="#0A0B0C"/><user_togglebutton/>)"));
    Write("middle.xml", Rooted(R"(<xmlfile filename="inner.xml"/><constants name="combo-txt-padding" value="3"/>)"));
    Write("noroot.xml", "<notroot><lookandfeel><user_togglebutton/></lookandfeel></notroot>");
    Write("nolook.xml", "<rootnode><other/></rootnode>");
    Write("empty.xml", "");

    // One look-and-feel serves the whole test, so the steps build on each other: the toggle must
    // still be the framework's until the nested load at the end switches it.
    VLookAndFeel& lookAndFeel = *VLookAndFeel::GetInstance();
    // Clearing first limits the count below to lines written by this load.
    m_log->Clear();
    EXPECT_EQ(LoadInto(lookAndFeel, R"(<xmlfile filename="absent.xml"/><constants name="combo-roundedcorner" value="8"/>)"), "");
    EXPECT_EQ(m_log->Count("info", "Read xmlfilecomponent "), 1u) << m_log->Text();
    // The constant stands after the missing include, so its new value proves that the load went
    // on.
    EXPECT_FLOAT_EQ(lookAndFeel.GetConstant("combo-roundedcorner"), 8.0f);

    // A file with the right root but no "lookandfeel" is accepted and has no effect, unlike a file
    // with the wrong root.
    EXPECT_EQ(LoadInto(lookAndFeel, R"(<xmlfile filename="nolook.xml"/>)"), "");
    EXPECT_TRUE(lookAndFeel.UsesFrameworkToggle());

    // An empty file is reported just like one with another root element: in both cases "rootnode"
    // is what is missing.
    for (const char* name : {"noroot.xml", "empty.xml"})
    {
        const std::string error = LoadInto(lookAndFeel, std::string(R"(<xmlfile filename=")") + name + R"("/>)");
        EXPECT_TRUE(StartsWith(error, "Node (rootnode in file " + PathOf(name) + ") required not defined (VLookAndFeel:"))
            << error;
    }

    // Nested, with the file name from a text constant.
    DeclarativeUI::SShared context;
    // With this switch on and "skin" set to "middle", "${skin}.xml" becomes "middle.xml". LoadInto
    // can't be used for it, as it always passes a context without constants.
    context.dollarBraces = true;
    context.stringConstants["skin"] = "middle";
    m_log->Clear();
    const std::string error = Load(R"(<xmlfile filename="${skin}.xml"/>)", [&](const rapidxml::xml_node<>* e) {
        return lookAndFeel.InitFromXML(e, context);
    });
    EXPECT_EQ(error, "");
    EXPECT_EQ(m_log->Count("info", "Read xmlfilecomponent " + PathOf("middle.xml")), 1u) << m_log->Text();
    EXPECT_EQ(m_log->Count("info", "Read xmlfilecomponent " + PathOf("inner.xml")), 1u) << m_log->Text();
    // This colour comes from inner.xml, two levels down. The padding of 3 stands after the include
    // in middle.xml, so it shows that the outer file is continued once the inner one is done.
    EXPECT_EQ(Framework(lookAndFeel, juce::PopupMenu::textColourId), 0xFF0A0B0Cu);
    EXPECT_FLOAT_EQ(lookAndFeel.GetConstant("combo-txt-padding"), 3.0f);
    EXPECT_FALSE(lookAndFeel.UsesFrameworkToggle());
}

// A file that includes itself, directly or through others, throws at the first repetition instead
// of recursing until the stack runs out; a file included twice one after the other is no cycle.
TEST_F(LookAndFeelXmlTest, RecursiveIncludesThrow)
{
    // The constant precedes the include, so the first pass sets it to 4 before the second mention
    // of the file throws.
    Write("self.xml", Rooted(R"(<constants name="combo-txt-padding" value="4"/><xmlfile filename="self.xml"/>)"));
    Write("a.xml", Rooted(R"(<xmlfile filename="sub/b.xml"/>)"));
    // This names a.xml by another spelling. Comparing plain path texts would miss it and trip only
    // one step later, at the second "sub/b.xml", with a different path in the message.
    Write("sub/b.xml", Rooted(R"(<xmlfile filename="sub/../a.xml"/>)"));
    Write("leaf.xml", Rooted(R"(<constants name="combo-roundedcorner" value="6"/>)"));
    // The first leaf.xml is finished before the second starts, so a check that merely remembered
    // every file ever read would wrongly refuse this.
    Write("twice.xml", Rooted(R"(<xmlfile filename="leaf.xml"/><xmlfile filename="leaf.xml"/>)"));

    VLookAndFeel& lookAndFeel = *VLookAndFeel::GetInstance();
    std::string error = LoadInto(lookAndFeel, R"(<xmlfile filename="self.xml"/>)");
    EXPECT_TRUE(StartsWith(error, "[XML] Recursive include in LookAndFeel: " + PathOf("self.xml"))) << error;
    EXPECT_FLOAT_EQ(lookAndFeel.GetConstant("combo-txt-padding"), 4.0f); // applied before the repetition

    error = LoadInto(lookAndFeel, R"(<xmlfile filename="a.xml"/>)");
    // The message shows the path as the include spelled it, with the "..", not the shorter path of
    // a.xml.
    EXPECT_TRUE(StartsWith(error, "[XML] Recursive include in LookAndFeel: " + PathOf("sub/../a.xml"))) << error;

    EXPECT_EQ(LoadInto(lookAndFeel, R"(<xmlfile filename="twice.xml"/>)"), "");
    EXPECT_FLOAT_EQ(lookAndFeel.GetConstant("combo-roundedcorner"), 6.0f);
}

// Releasing the singleton hands the default back to the framework and releases the palette and the
// font registry, so the next use starts from their defaults.
TEST_F(LookAndFeelXmlTest, ReleaseRestoresDefaultsAndTheFrameworkDefault)
{
    VLookAndFeel* first = VLookAndFeel::GetInstance();
    // Changes the palette away from its default, so that the release has something visible to
    // undo.
    EXPECT_EQ(LoadInto(*first, R"(<colour name="window-bg" value="#010101"/>)"), "");
    juce::Desktop::getInstance().setDefaultLookAndFeel(first);
    juce::Label label; // a component that holds a reference to its (default) look-and-feel
    // The label has no look-and-feel of its own and no parent, so it resolves to the desktop's
    // default.
    EXPECT_EQ(&label.getLookAndFeel(), static_cast<juce::LookAndFeel*>(first));
    // Makes sure that a font registry exists at the moment of the release.
    const VFont* fonts = VFont::GetInstance();
    (void) fonts;

    VLookAndFeel::ReleaseInstance();
    EXPECT_NE(&juce::Desktop::getInstance().getDefaultLookAndFeel(), static_cast<juce::LookAndFeel*>(first));
    // The label outlives the released object and must now resolve to the framework's own default,
    // a LookAndFeel_V4.
    EXPECT_NE(dynamic_cast<juce::LookAndFeel_V4*>(&label.getLookAndFeel()), nullptr);
    // This call creates a new palette, which shows the default again and not the 0xFF010101 loaded
    // above.
    EXPECT_EQ(VColour::GetInstance()->GetColour("window-bg").getARGB(), 0xFF27272Du);

    // A second instance has to come up complete after the release, with its palette colours
    // applied and its fonts loaded anew.
    VLookAndFeel* second = VLookAndFeel::GetInstance();
    EXPECT_EQ(Framework(*second, juce::PopupMenu::backgroundColourId), 0xFF2E3033u);
    // Fonts of the new registry still draw (the close-button images were built from it).
    EXPECT_GT(second->GetBrandFont().getHeight(), 0.0f);
}
