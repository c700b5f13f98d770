/*
 * Pins down how AttributeValue stores and converts its value. The tests cover the kind each
 * constructor argument selects, the conversions that succeed, up to the limits of the number
 * types, and those that must throw. Most cases sit in tables. Refusals go through ExpectThrow,
 * which compares the whole message, so rewording an error text breaks these tests.
 */
#include "DeclarativeUI/AttributeValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

using Veltrix::JuceVeltrixLib::AttributeValue;

namespace
{
// Names the expected exception: Invalid is std::invalid_argument, for a kind that can't be
// converted, and Range is std::out_of_range, for a number that doesn't fit.
enum class Expect
{
    Ok,
    Invalid,
    Range
};

// Runs f and checks the exception type and its exact text.
void ExpectThrow(const std::function<void()>& f, Expect kind, const std::string& message)
{
    try
    {
        f();
        // Reached only if f returned normally. ADD_FAILURE records the failure without throwing,
        // so neither handler runs. An exception of an unrelated type leaves this function and
        // fails the test through the framework.
        ADD_FAILURE() << "no exception, expected: " << message;
    }
    catch (const std::invalid_argument& e)
    {
        // Both handlers check the kind as well as the text, so the right words in the wrong
        // exception type still fail.
        EXPECT_EQ(kind, Expect::Invalid) << e.what();
        EXPECT_EQ(std::string(e.what()), message);
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_EQ(kind, Expect::Range) << e.what();
        EXPECT_EQ(std::string(e.what()), message);
    }
}
} // namespace

TEST(AttributeValue, ConstructorsPickTheKindOfTheArgument)
{
    // Must outlive the table, because the case built from its address stores a pointer to it.
    const std::string text = "held";
    struct Case
    {
        AttributeValue value;
        // The pairs guard overload resolution: a string literal must not end up as bool, which a
        // pointer converts to by a standard conversion, and signed and unsigned integers must stay
        // apart.
        int kind;
    } cases[] = {
        {true, AttributeValue::kBool},
        {5, AttributeValue::kInt64},
        {-5L, AttributeValue::kInt64},
        {5u, AttributeValue::kUInt64},
        {std::uint64_t{5}, AttributeValue::kUInt64},
        {2.5f, AttributeValue::kDouble},
        {2.5, AttributeValue::kDouble},
        {"literal", AttributeValue::kOwnedString},
        {std::string("owned"), AttributeValue::kOwnedString},
        {&text, AttributeValue::kBorrowedString},
        {juce::Colours::red, AttributeValue::kColour},
    };
    // The display text is added to a failure, as the kinds alone wouldn't tell which row broke.
    for (const Case& c : cases)
        EXPECT_EQ(c.value.GetKind(), c.kind) << c.value.ToDisplayText();
}

TEST(AttributeValue, ConversionsOfAcceptedKinds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(AttributeValue(0.5).AsBool());
    EXPECT_FALSE(AttributeValue(0.0).AsBool());
    EXPECT_FALSE(AttributeValue(-0.0).AsBool());
    // NaN has to be false even though it compares unequal to zero, so a plain test against 0.0
    // would fail here.
    EXPECT_FALSE(AttributeValue(nan).AsBool());
    // The set bit lies above the low 32, so narrowing to a 32-bit integer before the test would
    // wrongly give false.
    EXPECT_TRUE(AttributeValue(std::uint64_t{1} << 40).AsBool());
    EXPECT_EQ(AttributeValue(true).AsInt(), 1);
    // Fractions are cut towards zero: -1.9 gives -1, where rounding or flooring would give -2.
    EXPECT_EQ(AttributeValue(-1.9).AsInt(), -1);
    EXPECT_EQ(AttributeValue(std::int64_t{-2147483648LL}).AsInt(), std::numeric_limits<int>::min());
    EXPECT_EQ(AttributeValue(std::uint64_t{9223372036854775807ULL}).AsInt64(), std::numeric_limits<std::int64_t>::max());
    // This is -2 to the power 63, which a double holds exactly, so the lower limit itself must be
    // accepted.
    EXPECT_EQ(AttributeValue(-9223372036854775808.0).AsInt64(), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(AttributeValue(3).AsFloat(), 3.0f);
    // The largest float written as a double: the range check must let the limit itself through.
    EXPECT_EQ(AttributeValue(3.4028234663852886e38).AsFloat(), std::numeric_limits<float>::max());
    EXPECT_EQ(AttributeValue(-3.4028234663852886e38).AsFloat(), -std::numeric_limits<float>::max());
    EXPECT_EQ(AttributeValue(false).AsDouble(), 0.0);
    EXPECT_EQ(AttributeValue(juce::Colour(0x80112233)).AsColour().getARGB(), 0x80112233u);
}

TEST(AttributeValue, BorrowedTextIsAViewIntoTheReferencedString)
{
    std::string text = "abc";
    const AttributeValue value(&text);
    // Comparing addresses rather than text proves that no copy was made.
    EXPECT_EQ(value.AsStringView().data(), text.data());
    EXPECT_EQ(&value.AsString(), &text);
    const AttributeValue copy = value; // copies the pointer only
    EXPECT_EQ(copy.AsStringView().data(), text.data());
    const AttributeValue owned(std::string("abc"));
    EXPECT_EQ(owned.AsString(), "abc");
    // Equality goes by the text, not by who owns it: an owned and a borrowed string with the same
    // letters are equal.
    EXPECT_TRUE(owned == value);
}

TEST(AttributeValue, RefusedConversionsThrowTheirExactTexts)
{
    // Captured by reference in the table below, so it has to live until the calls have run. Its
    // text reads "true" to show that even a suitable word isn't parsed implicitly.
    const std::string borrowed = "true";
    struct Case
    {
        // The conversion is wrapped in a function so that it throws inside ExpectThrow and not
        // while the table is being built.
        std::function<void()> call;
        Expect kind;
        // The texts depend on the route. AsInt names int for 2147483648, which fits in 64 bits,
        // but names int64 for NaN, which doesn't. The upper int64 limit is tested one past the
        // end, with 9223372036854775808 as both an unsigned integer and a double.
        std::string message;
    } cases[] = {
        {[] { (void)AttributeValue("true").AsBool(); }, Expect::Invalid, "std::string attribute 'true' can't convert to bool."},
        {[&] { (void)AttributeValue(&borrowed).AsBool(); }, Expect::Invalid, "std::string attribute 'true' can't convert to bool."},
        {[] { (void)AttributeValue(juce::Colours::red).AsBool(); }, Expect::Invalid, "Colour attribute 'FFFF0000' can't convert to bool"},
        {[] { (void)AttributeValue(std::int64_t{2147483648LL}).AsInt(); }, Expect::Range, "Attribute value '2147483648' doesn't fit in an int."},
        {[] { (void)AttributeValue(-2147483649.0).AsInt(); }, Expect::Range, "Attribute value '-2147483649' doesn't fit in an int."},
        {[] { (void)AttributeValue(std::uint64_t{9223372036854775808ULL}).AsInt64(); }, Expect::Range,
         "Attribute value '9223372036854775808' doesn't fit in an int64."},
        {[] { (void)AttributeValue(9223372036854775808.0).AsInt64(); }, Expect::Range,
         "Attribute value '9223372036854775808.000000' doesn't fit in an int64."},
        {[] { (void)AttributeValue(std::numeric_limits<double>::quiet_NaN()).AsInt(); }, Expect::Range,
         "Attribute value 'nan' doesn't fit in an int64."},
        {[] { (void)AttributeValue("7").AsInt(); }, Expect::Invalid, "std::string attribute '7' can't implicitly convert to int. Use ToInt()"},
        {[] { (void)AttributeValue(juce::Colours::red).AsInt64(); }, Expect::Invalid, "Colour attribute 'FFFF0000' can't convert to int"},
        {[] { (void)AttributeValue("7").AsFloat(); }, Expect::Invalid,
         "std::string attribute '7' can't implicitly convert to double. Use ToDouble()"},
        {[] { (void)AttributeValue(juce::Colours::red).AsDouble(); }, Expect::Invalid, "Colour attribute 'FFFF0000' can't convert to double"},
        {[] { (void)AttributeValue(1e39).AsFloat(); }, Expect::Range,
         "Attribute value '" + std::to_string(1e39) + "' doesn't fit in a float."},
        {[] { (void)AttributeValue(std::numeric_limits<double>::quiet_NaN()).AsFloat(); }, Expect::Range,
         "Attribute value 'nan' doesn't fit in a float."},
        {[] { (void)AttributeValue(true).AsString(); }, Expect::Invalid,
         "Number attribute '1' can't implicitly convert to string. Use ToString()."},
        {[] { (void)AttributeValue(2.5).AsStringView(); }, Expect::Invalid,
         "Number attribute '2.500000' can't implicitly convert to string. Use ToString()."},
        {[] { (void)AttributeValue(juce::Colours::red).AsString(); }, Expect::Invalid,
         "Colour attribute 'FFFF0000' can't implicitly convert to string. Use ToString()."},
        {[] { (void)AttributeValue(5).AsColour(); }, Expect::Invalid, "Number attribute '5' can't convert to juce::Colour."},
        {[] { (void)AttributeValue(false).AsColour(); }, Expect::Invalid, "Number attribute '0' can't convert to juce::Colour."},
        {[] { (void)AttributeValue("red").AsColour(); }, Expect::Invalid,
         "std::string attribute 'red' can't implicitly convert to Colour. Use ToColour()"},
    };
    for (const Case& c : cases)
        ExpectThrow(c.call, c.kind, c.message);
}
