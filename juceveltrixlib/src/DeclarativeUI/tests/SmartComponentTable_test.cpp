// The component base's attribute table: what it holds, the hover and disabled forwarding rows,
// and the own rows' effects on the component.
#include "ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace
{
using Veltrix::JuceVeltrixLib::AttributeTable;
using Veltrix::JuceVeltrixLib::AttributeValue;
using Veltrix::JuceVeltrixLib::VDrawable;
using Veltrix::JuceVeltrixLib::DeclarativeUI::SmartComponent;

// The row is looked up in the component's own table and its getter gets that same component, so
// Get reads live state. Nothing here handles a name without a row, so pass names the table holds.
AttributeValue Get(const SmartComponent& c, const char* name) { return c.GetAttributeTable().Find(name).getter(c); }
// Callers pass plain ints, bools, strings and colours, which convert to AttributeValue on the way
// in.
void Set(SmartComponent& c, const char* name, const AttributeValue& v) { c.GetAttributeTable().Find(name).setter(c, v); }

// The rows the component adds beyond the drawable rows and their hover- and disable- forms. Adding
// or removing an own row means changing this set and the count checked in the first test.
const std::set<std::string> kOwnRows = {
    "title", "x", "y", "w", "h", "bg-image", "bg-image-hover", "bg-image-margin-x", "bg-image-margin-y", "bg-image-corners",
    "hover-color", "disable", "disable-color", "bg-disable-color", "text-disable-color", "border-disable-color", "url", "tooltip",
    "tooltip-delay-ms", "check-bounds", "should-save-bounds", "alpha-hit-test", "alpha-hit-test-threshold", "intercept-mouse",
    "allow-click-on-children", "hide", "is-resizing", "using-scale", "using-desktop-scale", "save-buffer-to-image", "is-opaque",
    "fit-height-to-text", "fit-width-to-text", "flex", "flex-order", "flex-margin-left", "flex-margin-right", "flex-margin-top",
    "flex-margin-bottom", "min-width", "max-width", "min-height", "max-height", "align-self", "force-scale-resize",
    "bring-to-front-on-click", "juceRepaintOnMouseActivity"};

TEST(SmartComponentTable, HoldsDrawableRowsForwardingRowsAndOwnRows)
{
    // A set drops duplicates, so a name typed twice above would lower the count. ASSERT ends the
    // test here, before a wrong list can confuse the comparison below.
    ASSERT_EQ(kOwnRows.size(), 47u);
    const AttributeTable& table = SmartComponent::GetStaticAttributeTable();
    EXPECT_EQ(table.GetName(), "smartcomponent");
    std::set<std::string> expected = kOwnRows;
    // The drawable part is taken from the live table, so a new drawable row is expected here
    // without an edit. Each row gives three names: bg-color yields bg-color, hover-bg-color and
    // disable-bg-color.
    for (const auto& [name, row] : VDrawable::GetStaticAttributeTable().GetRows())
    {
        expected.insert(name);
        expected.insert("hover-" + name);
        expected.insert("disable-" + name);
    }
    std::set<std::string> actual;
    for (const auto& [name, row] : table.GetRows())
        actual.insert(name);
    // Comparing whole sets catches both a missing row and an extra one.
    EXPECT_EQ(actual, expected);
    for (const auto& [name, row] : table.GetRows())
    {
        // Own rows are held to an exact flag value: 2 for title and 0 for the others. Drawable and
        // forwarding rows may carry other flags, but like the own rows they must not have the
        // read-only bit.
        if (kOwnRows.count(name) != 0)
        {
            EXPECT_EQ(row.flags, name == "title" ? 2 : 0) << name;
        }
        EXPECT_EQ(row.flags & Veltrix::JuceVeltrixLib::kAttributeReadOnly, 0) << name;
    }
    SmartComponent c("c");
    // Comparing addresses shows that an instance hands out the shared static table and not a copy,
    // so the checks above hold for instances too.
    EXPECT_EQ(&c.GetAttributeTable(), &table);
}

// A forwarding row reads the main look's value until the hover look has its own. Once written, the
// value belongs to that look alone.
TEST(SmartComponentTable, ForwardingRowsReachTheHoverAndDisabledLooksAndInheritTheMainLook)
{
    SmartComponent c("c");
    c.SetBackgroundColour(juce::Colour(0xFF102030));
    EXPECT_EQ(Get(c, "hover-bg-color").AsColour(), juce::Colour(0xFF102030)); // inherited from the main look
    Set(c, "hover-bg-color", juce::Colour(0xFF00FF00));
    EXPECT_EQ(c.GetHoverLook().GetBackground().GetColour(), juce::Colour(0xFF00FF00));
    // The hover write must not leak back into the look it inherited from.
    EXPECT_EQ(c.GetBackground().GetColour(), juce::Colour(0xFF102030));
    Set(c, "disable-bg-color", juce::Colour(0xFF0000FF));
    EXPECT_EQ(c.GetDisabledLook().GetBackground().GetColour(), juce::Colour(0xFF0000FF));
    // Two row names lead to one value: what disable-bg-color wrote comes back through the own row
    // bg-disable-color.
    EXPECT_EQ(Get(c, "bg-disable-color").AsColour(), juce::Colour(0xFF0000FF));
}

// Runs a list of cases, each with an act that writes rows and a check that reads the result. The
// lambdas capture nothing, so the component is all that passes between them. Some acts also check
// a state in the middle that later writes undo.
TEST(SmartComponentTable, OwnRowsActOnTheComponent)
{
    struct Case
    {
        const char* what;
        std::function<void(SmartComponent&)> act;
        std::function<void(SmartComponent&)> check;
    };
    const Case cases[] = {
        {"new component's defaults",
         [](SmartComponent&) {},
         [](SmartComponent& c) {
             EXPECT_EQ(Get(c, "flex-margin-left").AsInt(), -1);
             // JUCE colours are ARGB, so the alpha here is 0xD4, or 212 of 255: about 83 percent
             // opaque.
             EXPECT_EQ(Get(c, "disable-color").AsColour(), juce::Colour(0xD4555555));
             EXPECT_EQ(Get(c, "tooltip-delay-ms").AsInt(), 350);
             // The row holds a fraction, about 0.251, not a byte from 0 to 255. The float
             // comparison allows for rounding.
             EXPECT_FLOAT_EQ(Get(c, "alpha-hit-test-threshold").AsFloat(), 64.0f / 255.0f);
             EXPECT_EQ(Get(c, "max-width").AsInt(), -1);
             EXPECT_TRUE(Get(c, "is-resizing").AsBool());
             EXPECT_FALSE(Get(c, "juceRepaintOnMouseActivity").AsBool());
             // The max-width row reads -1 while the component reports INT_MAX, so the row's -1
             // must not be taken for a pixel limit.
             EXPECT_EQ(c.GetMaximumSize(), std::make_pair(INT_MAX, INT_MAX));
         }},
        {"title sets the name",
         [](SmartComponent& c) { Set(c, "title", "Knob"); },
         [](SmartComponent& c) {
             EXPECT_EQ(c.getName(), "Knob");
             EXPECT_EQ(c.GetTitle(), "Knob");
             EXPECT_EQ(Get(c, "title").AsString(), "Knob");
         }},
        {"x y w h",
         [](SmartComponent& c) {
             // Each row changes one part of the bounds and has to keep the other three, or the
             // final rectangle would not be 5, 6, 70, 80.
             Set(c, "x", 5);
             Set(c, "y", 6);
             Set(c, "w", 70);
             Set(c, "h", 80);
         },
         [](SmartComponent& c) { EXPECT_EQ(c.getBounds(), juce::Rectangle<int>(5, 6, 70, 80)); }},
        {"hover-color on then off",
         [](SmartComponent& c) {
             // A main background different from the hover colour is needed, so that the check can
             // tell inheritance from a leftover hover value.
             c.SetBackgroundColour(juce::Colour(0xFF223344));
             Set(c, "hover-color", juce::Colour(0xFFAA0000));
             EXPECT_TRUE(Get(c, "juceRepaintOnMouseActivity").AsBool());
             EXPECT_EQ(Get(c, "hover-color").AsColour(), juce::Colour(0xFFAA0000));
             // Writing this colour, whose alpha is 0, switches the hover effect off and does not
             // store a see-through hover background.
             Set(c, "hover-color", juce::Colour(0x00FFFFFF));
         },
         [](SmartComponent& c) {
             EXPECT_FALSE(Get(c, "juceRepaintOnMouseActivity").AsBool());
             EXPECT_FALSE(c.GetRepaintsOnMouseActivity());
             // The hover look shows the main look's background again.
             EXPECT_EQ(Get(c, "hover-color").AsColour(), juce::Colour(0xFF223344));
         }},
        {"using-scale false keeps mode 2",
         [](SmartComponent& c) {
             // The two writes do not cancel out: switching the row off leaves the mode that
             // switching it on had set.
             Set(c, "using-scale", true);
             Set(c, "using-scale", false);
         },
         [](SmartComponent& c) { EXPECT_EQ(c.GetResizeMode(), 2); }},
        {"is-resizing false gives 0",
         [](SmartComponent& c) { Set(c, "is-resizing", false); },
         [](SmartComponent& c) {
             // The row is a view of the resize mode: mode 0 reads as false, while a new component
             // reads as true.
             EXPECT_EQ(c.GetResizeMode(), 0);
             EXPECT_FALSE(Get(c, "is-resizing").AsBool());
         }},
        {"using-desktop-scale",
         [](SmartComponent& c) { Set(c, "using-desktop-scale", true); },
         [](SmartComponent& c) { EXPECT_EQ(c.GetResizeMode(), 3); }},
        {"fit-height clears fit-width",
         [](SmartComponent& c) {
             // The order matters, as the row set to true last wins and clears the other.
             Set(c, "fit-width-to-text", true);
             Set(c, "fit-height-to-text", true);
         },
         [](SmartComponent& c) {
             EXPECT_TRUE(Get(c, "fit-height-to-text").AsBool());
             EXPECT_FALSE(Get(c, "fit-width-to-text").AsBool());
         }},
        {"fit-width clears fit-height; false leaves the other",
         [](SmartComponent& c) {
             Set(c, "fit-height-to-text", true);
             Set(c, "fit-width-to-text", true);
             // The height flag is already clear at this point. Writing false again must not touch
             // the width flag, so only a true write may clear the partner.
             Set(c, "fit-height-to-text", false);
         },
         [](SmartComponent& c) {
             EXPECT_TRUE(Get(c, "fit-width-to-text").AsBool());
             EXPECT_FALSE(Get(c, "fit-height-to-text").AsBool());
         }},
        {"hide true then false",
         [](SmartComponent& c) {
             // A JUCE component starts out invisible unless something shows it. Without this line
             // the isVisible check after hide could pass even if the row did nothing.
             c.setVisible(true);
             Set(c, "hide", true);
             EXPECT_FALSE(c.isVisible());
             EXPECT_TRUE(Get(c, "hide").AsBool());
             Set(c, "hide", false);
         },
         [](SmartComponent& c) { EXPECT_TRUE(c.isVisible()); }},
        {"disable",
         [](SmartComponent& c) { Set(c, "disable", true); },
         [](SmartComponent& c) {
             // The row is the inverse of JUCE's enabled state. With no parent, isEnabled depends
             // on this component's own flag.
             EXPECT_FALSE(c.isEnabled());
             EXPECT_TRUE(Get(c, "disable").AsBool());
         }},
        {"mouse flags",
         [](SmartComponent& c) {
             // The first two rows feed the two halves of one JUCE setting, so writing either must
             // preserve the other.
             Set(c, "intercept-mouse", false);
             Set(c, "allow-click-on-children", true);
             Set(c, "bring-to-front-on-click", true);
             Set(c, "alpha-hit-test", false);
         },
         [](SmartComponent& c) {
             // Both start at the opposite of the expected value, so the check cannot pass if the
             // call leaves them unwritten.
             bool self = true, children = false;
             c.getInterceptsMouseClicks(self, children);
             EXPECT_FALSE(self);
             EXPECT_TRUE(children);
             EXPECT_TRUE(c.isBroughtToFrontOnMouseClick());
             EXPECT_FALSE(Get(c, "alpha-hit-test").AsBool());
         }},
        {"opaque and cached image",
         [](SmartComponent& c) {
             Set(c, "is-opaque", true);
             Set(c, "save-buffer-to-image", true);
         },
         [](SmartComponent& c) {
             EXPECT_TRUE(c.isOpaque());
             // Buffering shows up in JUCE as a cached image object, so the row is checked by its
             // effect as well as by its own value.
             EXPECT_NE(c.getCachedComponentImage(), nullptr);
             EXPECT_TRUE(Get(c, "save-buffer-to-image").AsBool());
         }},
        {"url sets the pointing hand",
         [](SmartComponent& c) { Set(c, "url", ""); },
         [](SmartComponent& c) {
             // Writing the url row changes the cursor at once; no mouse event is needed.
             EXPECT_EQ(c.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
             EXPECT_EQ(Get(c, "url").AsString(), "");
         }},
        {"disabled look colours",
         [](SmartComponent& c) {
             Set(c, "text-disable-color", juce::Colour(0xFF010203));
             Set(c, "border-disable-color", juce::Colour(0xFF040506));
         },
         [](SmartComponent& c) {
             // Each row reaches a different part of the disabled look: the text drawable and the
             // border.
             EXPECT_EQ(c.GetDisabledLook().GetTextDrawable().GetColour(), juce::Colour(0xFF010203));
             EXPECT_EQ(c.GetDisabledLook().GetBorder().GetColour(), juce::Colour(0xFF040506));
         }},
        {"stored-only rows",
         [](SmartComponent& c) {
             // For these rows the test checks just that the value comes back, through Get or a
             // getter, and no effect on layout or display.
             Set(c, "flex", 3);
             Set(c, "min-height", 12);
             Set(c, "should-save-bounds", false);
             Set(c, "tooltip", "tip");
         },
         [](SmartComponent& c) {
             EXPECT_EQ(Get(c, "flex").AsInt(), 3);
             EXPECT_EQ(Get(c, "min-height").AsInt(), 12);
             EXPECT_FALSE(c.GetShouldSaveBounds());
             EXPECT_EQ(Get(c, "tooltip").AsString(), "tip");
         }},
    };
    for (const Case& test : cases)
    {
        // Adds the case's name to each failure message, since the failing lines sit in lambdas far
        // from this loop.
        SCOPED_TRACE(test.what);
        // A fresh component per case keeps one case's writes out of the next, so the order of the
        // cases does not matter.
        SmartComponent c("c");
        test.act(c);
        test.check(c);
    }
}
} // namespace
