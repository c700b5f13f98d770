/*
 * Exercises the attribute lookups and numeric readers on small documents parsed in place. Doc
 * keeps text and parse tree together, Value turns a lookup result into comparable text with
 * "<null>" for no match, and MessageOf supplies the exception text that the error cases compare.
 * The cases cover the order of element and fallback, prefix matching, clamping and the maximum
 * check, and finally null elements and a broken expression.
 */
#include "Utils/XMLUtils.h"
#include "tests/HeaderOnlyTestHelpers.h"

#include "basictools/Exception.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <functional>
#include <string>

using namespace Veltrix::JuceVeltrixLib;

namespace
{
// A document parsed from text; parse_non_destructive leaves names and values unterminated inside
// the buffer, as look-and-feel includes do.
struct Doc
{
    // Parses the member buffer, not the parameter, because the nodes keep pointers into the
    // characters they were parsed from.
    explicit Doc(std::string text) : buffer(std::move(text)) { document.parse<rapidxml::parse_non_destructive>(buffer.data()); }
    // Looks only among the direct children of the root element.
    XMLUtils::Node* Node(const char* name) const { return document.first_node()->first_node(name); }
    // Must live as long as document and keep its characters where they are, since names and values
    // point into it.
    std::string buffer;
    rapidxml::xml_document<> document;
};

std::string Value(const XMLUtils::Attribute* a)
{
    // Builds the string from pointer and length, as the value has no terminator in this parse
    // mode.
    return a == nullptr ? "<null>" : std::string(XMLUtils::ValueOf(*a));
}

using UiTest::MessageOf;
} // namespace

TEST(XMLUtils, LookupsOnElementAndFallback)
{
    // The names on e are near misses of one another, so a match that ignored the length or the
    // prefix would return a different number.
    Doc doc("<r><e x=\"10\" bg-color=\"1\" bg-colour=\"2\" bgcolor=\"3\" bg-color2=\"4\"/><f x=\"20\" y=\"21\" bg-color=\"5\"/>"
            "<g border=\"1\"/><h border-thickness=\"2\"/><empty/></r>");
    const auto* e = doc.Node("e");
    const auto* f = doc.Node("f");
    EXPECT_EQ(Value(XMLUtils::GetAttribute("x", e, f)), "10");
    // The element has no "y", so the fallback answers; with "x" above, both have it and the
    // element wins.
    EXPECT_EQ(Value(XMLUtils::GetAttribute("y", e, f)), "21");
    EXPECT_EQ(Value(XMLUtils::GetAttribute("y", e, nullptr)), "<null>");
    EXPECT_EQ(Value(XMLUtils::GetAttribute("", e, f)), "10");
    // An element without attributes sends even the empty name to the fallback, whose first
    // attribute is x="20".
    EXPECT_EQ(Value(XMLUtils::GetAttribute("", doc.Node("empty"), f)), "20");
    EXPECT_EQ(Value(XMLUtils::GetAttribute("X", e, nullptr)), "<null>"); // case-sensitive

    EXPECT_EQ(Value(XMLUtils::FindPrefixedAttribute(e, "color", "bg-")), "1");
    EXPECT_EQ(Value(XMLUtils::FindPrefixedAttribute(doc.Node("f"), "colour", "bg-")), "<null>");
    EXPECT_EQ(Value(XMLUtils::FindPrefixedAttribute(e, "color2", "bg-")), "4");
    // The empty name ignores the prefix: the result is x="10", although "x" does not start with
    // "bg-".
    EXPECT_EQ(Value(XMLUtils::FindPrefixedAttribute(e, "", "bg-")), "10");
    EXPECT_EQ(Value(XMLUtils::FindPrefixedAttribute(e, "bgcolor", "")), "3");
    // g has no "bg-colour", so this value comes from e, passed here as the fallback.
    EXPECT_EQ(Value(XMLUtils::GetPrefixedAttribute("colour", "bg-", doc.Node("g"), e)), "2");

    EXPECT_TRUE(XMLUtils::HasPrefixedAttribute("border-", doc.Node("h"), nullptr));
    // "border" is shorter than the prefix "border-" and must not count as a match.
    EXPECT_FALSE(XMLUtils::HasPrefixedAttribute("border-", doc.Node("g"), nullptr));
    EXPECT_TRUE(XMLUtils::HasPrefixedAttribute("border-", doc.Node("g"), doc.Node("h")));
    EXPECT_TRUE(XMLUtils::HasPrefixedAttribute("", e, nullptr));
    EXPECT_FALSE(XMLUtils::HasPrefixedAttribute("", doc.Node("empty"), nullptr));
    EXPECT_FALSE(XMLUtils::HasPrefixedAttribute("x", nullptr, nullptr));

    Doc dup("<r><d a=\"1\" b=\"2\" a=\"3\"/></r>");
    std::string seen;
    // Collects the values in document order and skips b, so "13" proves both the order and the
    // filter.
    for (auto it = XMLUtils::FindAttribute(dup.Node("d"), "a"); it; ++it)
        seen += Value(it.Get());
    EXPECT_EQ(seen, "13");
    int all = 0;
    for (auto it = XMLUtils::FindAttribute(dup.Node("d"), ""); it; ++it)
        ++all;
    EXPECT_EQ(all, 3);
}

TEST(XMLUtils, NumericReadersEvaluateClampAndCheckTheMaximum)
{
    // Holds one value for each rule: plain products, a named constant, fractions of either sign, a
    // product beyond float, and numbers beyond int in both directions.
    Doc doc("<r><e w=\"2*8\" p-w=\"unit*3\" i=\"7.9\" n=\"-7.9\" big=\"100000000000000000000*100000000000000000000\" huge=\"99999999999\" neg=\"0-99999999999\"/></r>");
    const auto* e = doc.Node("e");
    ArithmeticExpression::ConstantTable constants;
    constants["unit"] = 1.5;
    EXPECT_EQ(XMLUtils::ReadFloat("w", "", e, nullptr, constants, FLT_MAX), 16.0f);
    // With the prefix the reader picks "p-w", not "w": 3 times unit (1.5) is 4.5.
    EXPECT_EQ(XMLUtils::ReadFloat("w", "p-", e, nullptr, constants, FLT_MAX), 4.5f);
    EXPECT_EQ(XMLUtils::ReadFloat("v", "p-", e, nullptr, constants, FLT_MAX), std::nullopt);
    EXPECT_EQ(XMLUtils::ReadInt("i", e, nullptr, constants, INT_MAX), 7);
    EXPECT_EQ(XMLUtils::ReadInt("n", e, nullptr, constants, INT_MAX), -7);
    // -7.9 truncates toward zero to -7, which equals the maximum.
    EXPECT_EQ(XMLUtils::ReadInt("n", "", e, nullptr, constants, -7), -7); // at the maximum is allowed
    EXPECT_EQ(XMLUtils::ReadInt("huge", e, nullptr, constants, INT_MAX), INT_MAX); // clamped, not undefined
    EXPECT_EQ(XMLUtils::ReadInt("neg", e, nullptr, constants, INT_MAX), INT_MIN);
    // -7.9 lies below the maximum of -7 and is returned as it is; the default plays no part
    // because the attribute exists.
    EXPECT_EQ(XMLUtils::ReadFloat("n", e, nullptr, -1000.0f, constants, -7.0f), -7.9f); // no lower limit
    EXPECT_EQ(XMLUtils::ReadFloat("absent", e, doc.Node("e"), 1.0f, constants, FLT_MAX), 1.0f);

    // The product, 1e40, is finite as a double but becomes infinity as a float, so even FLT_MAX as
    // the maximum refuses it.
    const std::string tooBig = "attribute big too big: inf (max " + std::to_string(FLT_MAX) + ")";
    EXPECT_EQ(MessageOf([&] { XMLUtils::ReadFloat("big", "", e, nullptr, constants, FLT_MAX); }), tooBig);
    EXPECT_EQ(MessageOf([&] { XMLUtils::ReadFloat("big", e, nullptr, constants, FLT_MAX); }), tooBig);
    // The overload with a default throws as well: 1.0 stands in for a missing attribute, not for a
    // bad one.
    EXPECT_EQ(MessageOf([&] { XMLUtils::ReadFloat("big", e, nullptr, 1.0f, constants, FLT_MAX); }), tooBig);
    EXPECT_EQ(MessageOf([&] { XMLUtils::ReadInt("w", "", e, nullptr, constants, 10); }), "attribute w too big: 16 (max 10)");
    // 4.5 is truncated to 4 before the check, so the message shows 4, and it names "w" without the
    // prefix.
    EXPECT_EQ(MessageOf([&] { XMLUtils::ReadInt("w", "p-", e, nullptr, constants, 3); }), "attribute w too big: 4 (max 3)");
}

TEST(XMLUtils, NullElementsAndBadExpressions)
{
    ArithmeticExpression::ConstantTable constants;
    EXPECT_EQ(MessageOf([] { XMLUtils::GetAttribute("x", nullptr, nullptr); }), "Node null when accessing to attribute x");
    EXPECT_EQ(MessageOf([] { XMLUtils::GetPrefixedAttribute("color", "bg-", nullptr, nullptr); }),
              "Node null when accessing to attribute bg-color");
    // The null check happens in the lookup, so a numeric reader reports it with the same message.
    EXPECT_EQ(MessageOf([&] { XMLUtils::ReadInt("x", nullptr, nullptr, constants, INT_MAX); }), "Node null when accessing to attribute x");
    Doc doc("<r><e x=\"3 +\"/></r>");
    // Only the presence of an exception is checked, since its text comes from the expression
    // evaluator.
    EXPECT_NE(MessageOf([&] { XMLUtils::ReadFloat("x", doc.Node("e"), nullptr, constants, FLT_MAX); }), "<no exception>");
}
