/*
 * Checks that attribute rows, looked up by name in a table, read and write drawables correctly
 * through their getter and setter function objects. A row belongs to a type rather than to an
 * instance, so the tests pass the holder into every getter and setter call. Two small local
 * holders build their own tables to cover the adapters and prefixed imports, while the other tests
 * use the static tables of the fill and the stroke. Those static tables are shared by all tests
 * here, so a test that wants to change one works on a copy.
 */
#include "graphics/FilledDrawable.h"
#include "graphics/StrokeDrawable.h"
#include "graphics/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Veltrix::JuceVeltrixLib;
using namespace GraphicsTest;

namespace
{
// A composite-like holder with a fill part, to check prefixed imports.
struct TwoParts : AttributesHolder
{
    // The imported rows reach this part through a pointer to member, so one table serves every
    // TwoParts instance.
    FilledDrawable background;
    StrokeDrawable border;
    static const AttributeTable& Table()
    {
        // Built on the first call and kept for the rest of the program, which is why tests can
        // hold references to its rows.
        static const AttributeTable table = [] {
            AttributeTable t("two-parts");
            // The prefix is joined to each imported name, so the fill's "color" is found as
            // "bg-color" and plain "color" is not a row of this table.
            t.ImportWithPrefix("bg-", &TwoParts::background, FilledDrawable::GetStaticAttributeTable());
            t.ImportWithPrefix("border-", &TwoParts::border, StrokeDrawable::GetStaticAttributeTable());
            return t;
        }();
        return table;
    }
    const AttributeTable& GetAttributeTable() const override { return Table(); }
};
// A holder with a text it keeps, a built text, an int and a read-only flag, to check the adapters.
struct Labelled : AttributesHolder
{
    std::string text = "held";
    int count = 0;
    // Returns a reference to the member, which lets the row hand out a borrowed string instead of
    // a copy.
    const std::string& GetText() const { return text; }
    void SetText(std::string_view t) { text = std::string(t); }
    // The result is a temporary, so a row reading it has to own its string; borrowing would leave
    // a dangling view.
    std::string GetUpper() const { return juce::String(text).toUpperCase().toStdString(); }
    // Stores lower case, so a write through the "upper" row shows up changed in the shared text
    // field.
    void SetUpper(const std::string& t) { text = juce::String(t).toLowerCase().toStdString(); }
    int GetCount() const { return count; }
    void SetCount(int c) { count = c; }
    bool GetFlag() const { return true; }
    void SetFlag(bool) {}
    static const AttributeTable& Table()
    {
        static const AttributeTable table = [] {
            AttributeTable t("labelled");
            t.Add("text", MakeAttributeRow(kAttributeText, "", &Labelled::GetText, &Labelled::SetText))
                .Add("count", MakeAttributeRow(kAttributeInt, 0, &Labelled::GetCount, &Labelled::SetCount))
                .Add("flag", MakeAttributeRow(kAttributeFlag, true, &Labelled::GetFlag, &Labelled::SetFlag, kAttributeReadOnly));
            // These accessors are written by hand, and the reference casts throw std::bad_cast if
            // the row is applied to a holder of another type. The "empty" row added after them is
            // a default descriptor with no getter behind it.
            t.AddTextAttribute(
                 "upper", "",
                 [](const AttributesHolder& h) { return AttributeValue(dynamic_cast<const Labelled&>(h).GetUpper()); },
                 [](AttributesHolder& h, std::string_view v) { dynamic_cast<Labelled&>(h).SetUpper(std::string(v)); })
                .Add("empty", AttributeDescriptor{});
            return t;
        }();
        return table;
    }
    const AttributeTable& GetAttributeTable() const override { return Table(); }
};
} // namespace

// Each adapter's value kind follows from what its getter returns: a string reference is borrowed,
// a string built on the fly is owned, and an int is widened to 64 bits.
TEST(AttributeTable, AdaptersReturnTheKindsOfTheStoredTypes)
{
    Labelled holder;
    const AttributeTable& table = holder.GetAttributeTable();
    const AttributeValue text = table.Find("text").getter(holder);
    EXPECT_EQ(text.GetKind(), AttributeValue::kBorrowedString); // the holder's own text, not a copy
    // Comparing addresses is what proves the borrowing, since a copy would have equal characters
    // too. It has to happen before the write below, which replaces the string the view points
    // into.
    EXPECT_EQ(text.AsStringView().data(), holder.text.data());
    table.Find("text").setter(holder, "new");
    EXPECT_EQ(holder.text, "new");
    const AttributeValue upper = table.Find("upper").getter(holder);
    EXPECT_EQ(upper.GetKind(), AttributeValue::kOwnedString);
    EXPECT_EQ(upper.AsString(), "NEW");
    table.Find("upper").setter(holder, "ABC");
    EXPECT_EQ(holder.text, "abc");
    EXPECT_EQ(table.Find("upper").type, kAttributeText);
    table.Find("count").setter(holder, 2.9); // a real truncates toward zero
    EXPECT_EQ(holder.count, 2);
    EXPECT_EQ(table.Find("count").getter(holder).GetKind(), AttributeValue::kInt64);
    // 2 to the power 40 does not fit a 32-bit int. The range check runs before the store, so count
    // keeps the 2 written above.
    EXPECT_THROW(table.Find("count").setter(holder, std::int64_t{1} << 40), std::out_of_range);
    EXPECT_EQ(holder.count, 2);
    EXPECT_EQ(table.Find("flag").flags & kAttributeReadOnly, kAttributeReadOnly);
    // The descriptor's getter is an empty std::function, and calling one throws this exception.
    EXPECT_THROW(table.Find("empty").getter(holder), std::bad_function_call);
}

// Pins the declared type, default and flags of the rows, along with the text of the lookup error.
TEST(AttributeTable, FindRowsAndTheirDeclarations)
{
    const AttributeTable& fill = FilledDrawable::GetStaticAttributeTable();
    EXPECT_EQ(fill.GetName(), "filled-drawable");
    try
    {
        // Find has to throw here; if it returns, the next line records the failure. The try block
        // is used instead of EXPECT_THROW because the message is compared as well.
        fill.Find("colour");
        ADD_FAILURE();
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "attribute colour not found.");
    }
    // The literal in the last column decides the kind of the expected default, so write 1.0 for a
    // real row and 0 for an int row.
    const struct
    {
        const AttributeTable& table;
        const char* row;
        int type;
        AttributeValue defaultValue;
    } rows[] = {
        {fill, "color", kAttributeColour, juce::Colour(0x00FFFFFF)},
        {fill, "gradient", kAttributeFlag, false},
        {fill, "gradient-size", kAttributeReal, 1.0},
        {fill, "gradient-type", kAttributeInt, 0},
        {fill, "mirror-gradient", kAttributeFlag, false},
        {fill, "gradient-color", kAttributeText, ""},
        {fill, "gradient-direction", kAttributeText, "down"},
        {StrokeDrawable::GetStaticAttributeTable(), "thickness", kAttributeReal, 0.0},
        {StrokeDrawable::GetStaticAttributeTable(), "dash-length", kAttributeReal, 0.0},
        {StrokeDrawable::GetStaticAttributeTable(), "color", kAttributeColour, juce::Colour(0x00FFFFFF)},
    };
    for (const auto& r : rows)
    {
        const AttributeDescriptor& row = r.table.Find(r.row);
        EXPECT_EQ(row.type, r.type) << r.row;
        EXPECT_TRUE(row.defaultValue == r.defaultValue) << r.row;
        EXPECT_EQ(row.flags, 0) << r.row;
    }
    // All seven fill rows appear in the list above, so adding a row to the drawable fails here
    // until the count is updated. The stroke's nine are only partly listed.
    EXPECT_EQ(fill.GetRows().size(), 7u);
    EXPECT_EQ(StrokeDrawable::GetStaticAttributeTable().GetRows().size(), 9u);
}

// Adding a name that already exists replaces the row in the copy, and the table it was copied from
// keeps its colour type.
TEST(AttributeTable, CopiesAreIndependent)
{
    AttributeTable copy(FilledDrawable::GetStaticAttributeTable());
    AttributeDescriptor replaced;
    replaced.type = kAttributeText;
    replaced.flags = kAttributeReadOnly;
    copy.Add("color", replaced);
    EXPECT_EQ(copy.Find("color").type, kAttributeText);
    EXPECT_EQ(FilledDrawable::GetStaticAttributeTable().Find("color").type, kAttributeColour);
}

// A getter returns the value in effect: the drawable's own, else the parent's, else a fallback of
// 0x00000000. The row's declared default of 0x00FFFFFF does not take part.
TEST(AttributeTable, GettersInheritAndFallBackWhileDefaultsStayDeclarations)
{
    FilledDrawable parent, child;
    child.SetParent(&parent);
    const AttributeDescriptor& color = FilledDrawable::GetStaticAttributeTable().Find("color");
    EXPECT_EQ(color.getter(child).AsColour().getARGB(), 0x00000000u); // fallback, not the row default
    parent.SetColour(juce::Colour(0xFF112233));
    EXPECT_EQ(color.getter(child).AsColour().getARGB(), 0xFF112233u);
    EXPECT_EQ(color.getter(child).GetKind(), AttributeValue::kColour);
    // Writing through the row gives the child its own colour, which from then on hides the
    // parent's and leaves the parent untouched.
    color.setter(child, juce::Colour(0xFF445566));
    EXPECT_EQ(child.GetColour().getARGB(), 0xFF445566u);
    EXPECT_EQ(parent.GetColour().getARGB(), 0xFF112233u);

    // A value of the wrong kind is refused before anything is stored.
    EXPECT_THROW(color.setter(child, AttributeValue(5)), std::invalid_argument);
    EXPECT_EQ(child.GetColour().getARGB(), 0xFF445566u);
}

// The change test compares against the drawable's own value, not the inherited one, so storing a
// colour equal to the parent's still counts as a change.
TEST(AttributeTable, SettersRepaintOnlyOnChangeThroughTheNearestHandler)
{
    // Declared before the drawables, so it is destroyed after them and their pointer to it stays
    // valid.
    CountingRepaintHandler handler;
    FilledDrawable parent, child, orphan;
    parent.SetRepaintHandler(&handler);
    child.SetParent(&parent);
    parent.SetColour(juce::Colours::red);
    ASSERT_EQ(handler.requests.size(), 1u);
    child.SetColour(juce::Colours::red); // only inherited so far: stored, one request for the child
    ASSERT_EQ(handler.requests.size(), 2u);
    EXPECT_EQ(handler.requests.back(), &child);
    child.SetColour(juce::Colours::red); // already own and equal: nothing
    EXPECT_EQ(handler.requests.size(), 2u);
    orphan.SetColour(juce::Colours::red); // no handler on the chain: stored silently
    EXPECT_EQ(orphan.GetColour(), juce::Colours::red);
}

// A thickness is divided by the scale factor when set and multiplied by it when read, so it
// follows later scale changes.
TEST(AttributeTable, SizesAreStoredUnscaled)
{
    FixedScale scale(2.0f);
    StrokeDrawable stroke;
    stroke.SetScaleSource(&scale);
    // With a factor of 2 the 4.0 is stored as 4 / 2 = 2, which reads back as 4 now and as 2 once
    // the factor drops to 1.
    StrokeDrawable::GetStaticAttributeTable().Find("thickness").setter(stroke, 4.0);
    EXPECT_EQ(stroke.GetThickness(), 4.0f);
    scale.factor = 1.0f;
    EXPECT_EQ(stroke.GetThickness(), 2.0f); // stored as 2
    scale.factor = 2.0f;

    Context context;
    Doc doc("<s thickness=\"3\" dash-length=\"5\"/>");
    // XML sizes are taken as already unscaled: 3 is stored as it is and reads as 3 * 2 = 6, while
    // the dash length stays 5 at any factor.
    stroke.InitFromXML(doc.Root(), nullptr, context, "", false);
    EXPECT_EQ(stroke.GetThickness(), 6.0f);
    EXPECT_EQ(stroke.GetDashLength(), 5.0f); // not scaled
    const AttributeValue read = StrokeDrawable::GetStaticAttributeTable().Find("thickness").getter(stroke);
    EXPECT_EQ(read.GetKind(), AttributeValue::kDouble);
    EXPECT_EQ(read.AsDouble(), 6.0);
}

// An imported row keeps its type and default, and its accessors act on the part inside the holder.
TEST(AttributeTable, PrefixedImportsForwardToThePart)
{
    CountingRepaintHandler handler;
    TwoParts parts;
    parts.background.SetRepaintHandler(&handler);
    const AttributeDescriptor& bgColor = parts.GetAttributeTable().Find("bg-color");
    EXPECT_EQ(bgColor.type, kAttributeColour);
    EXPECT_TRUE(bgColor.defaultValue == AttributeValue(juce::Colour(0x00FFFFFF)));
    bgColor.setter(parts, juce::Colours::blue);
    EXPECT_EQ(parts.background.GetColour(), juce::Colours::blue);
    EXPECT_EQ(bgColor.getter(parts).AsColour(), juce::Colours::blue);
    ASSERT_EQ(handler.requests.size(), 1u);
    // The request names the background itself and not the surrounding holder, because the setter
    // ran on the part.
    EXPECT_EQ(handler.requests.front(), &parts.background);
    parts.GetAttributeTable().Find("border-thickness").setter(parts, 2.5);
    EXPECT_EQ(parts.border.GetThickness(), 2.5f);
    EXPECT_THROW(parts.GetAttributeTable().Find("color"), std::out_of_range);
}
