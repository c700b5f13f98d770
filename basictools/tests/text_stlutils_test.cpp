/*
 * Checks the string helpers that replace, split, join and substitute named constants in text. Most
 * behaviour is listed in case tables that drive parameterised tests; pointer identity, exceptions
 * and special constant maps have tests of their own. Two substitution styles are kept apart: bare
 * names replaced anywhere in the text, and dollar-brace references that may nest. The reference
 * style has a strict variant that throws on an unknown name and a lenient one that leaves the
 * reference in place, and shared cases run through both.
 */
#include "basictools/stlutils/utils.h"

#include "basictools/Exception.h"

#include <gtest/gtest.h>

#include <array>
#include <list>
#include <string>
#include <vector>

namespace
{

using stlutils::ConstantMap;

const ConstantMap& SampleConstants()
{
    // The entries overlap on purpose: "ax" begins with the name "a", and the value of "b" is "x",
    // so "${a${b}}" builds the name "ax" from two other constants.
    static const ConstantMap constants{{"a", "1"}, {"b", "x"}, {"ax", "7"}, {"prefix", "/img/"}};
    return constants;
}

// The message of the Veltrix::CException that fn throws (fails the test when none is thrown).
template <class Fn>
std::string ThrownMessage(Fn&& fn)
{
    try
    {
        // An exception of another type is not caught here and reaches the test framework, which
        // reports it as a failure.
        fn();
    }
    catch (const Veltrix::CException& e)
    {
        return e.what();
    }
    // ADD_FAILURE records the failure and carries on. FAIL would not compile here, because it
    // returns without a value and this function returns a string.
    ADD_FAILURE() << "no Veltrix::CException thrown";
    return std::string();
}

// The message without the "(file:line)" location that CException appends.
std::string WithoutLocation(const std::string& what)
{
    // Searches from the end, so parentheses within the message itself are kept and just the last
    // group is cut off.
    const std::size_t open = what.rfind('(');
    return open == std::string::npos ? what : what.substr(0, open);
}

// ---------------------------------------------------------------------------------------------
// replace_all

struct ReplaceCase
{
    std::string text, pattern, replacement, expected;
    bool replaced;
};

class ReplaceAllTest : public ::testing::TestWithParam<ReplaceCase>
{
};

TEST_P(ReplaceAllTest, ReplacesEveryOccurrenceWithoutRescanningInsertedText)
{
    const ReplaceCase& c = GetParam();
    std::string text = c.text;
    // The in-place form edits its argument and reports whether the pattern was found; the copying
    // form below must give the same text and leaves its source alone.
    EXPECT_EQ(stlutils::replace_all(text, c.pattern, c.replacement), c.replaced);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(stlutils::replace_all_copy(c.text, c.pattern, c.replacement), c.expected);
}

// Matching runs from the left without overlap: in "aaa" the pattern "aa" takes the first two
// characters, leaving "ba". The flag tells of a match, not of a change, so replacing "ab" by "ab"
// still answers true.
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceAllTest,
    ::testing::Values(
        ReplaceCase{"a-b-c", "-", "+", "a+b+c", true},
        ReplaceCase{"abc", "x", "y", "abc", false},
        ReplaceCase{"", "x", "y", "", false},
        // The replacement holds the pattern: it must not be replaced again (no endless growth).
        ReplaceCase{"aa", "a", "aa", "aaaa", true},
        ReplaceCase{"aaa", "aa", "b", "ba", true},
        ReplaceCase{"xyx", "x", "", "y", true},
        ReplaceCase{"abab", "ab", "ab", "abab", true}));

TEST(ReplaceAll, EmptyPatternReplacesNothing)
{
    std::string text = "abc";
    EXPECT_FALSE(stlutils::replace_all(text, "", "z"));
    EXPECT_EQ(text, "abc");
}

// ---------------------------------------------------------------------------------------------
// split / split_view

struct SplitCase
{
    std::string text, separators;
    // Chooses how separators is read: true takes it as one separator text, false takes each of its
    // characters as a separator.
    bool wholeText;
    std::vector<std::string> expected;
};

class SplitTest : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitTest, GivesTheParts)
{
    const SplitCase& c = GetParam();
    EXPECT_EQ(stlutils::split(c.text, c.separators, c.wholeText), c.expected);
    // The views are compared in character mode only, since split_view is called here without a
    // mode argument.
    if (!c.wholeText)
    {
        const std::vector<std::string_view> views = stlutils::split_view(c.text, c.separators);
        EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), c.expected);
    }
}

// A run of separator characters counts as a single break, and separators at either end add
// nothing, so no part is ever empty in this mode.
INSTANTIATE_TEST_SUITE_P(CharacterMode, SplitTest,
    ::testing::Values(
        SplitCase{"one\t  two", "\t ", false, {"one", "two"}},
        SplitCase{" \t \t", "\t ", false, {}},
        SplitCase{"", " ", false, {}},
        SplitCase{"  lead and trail  ", " ", false, {"lead", "and", "trail"}},
        SplitCase{"a,b;;c", ",;", false, {"a", "b", "c"}},
        SplitCase{"single", ",", false, {"single"}}));

// Here empty parts are kept. In ";;a" the first separator is skipped and the second ends an empty
// part, giving an empty text and "a". A trailing separator is not skipped: "a;" ends with an empty
// part.
INSTANTIATE_TEST_SUITE_P(WholeTextMode, SplitTest,
    ::testing::Values(
        SplitCase{";;a", ";", true, {"", "a"}},
        SplitCase{"", ";", true, {""}},
        SplitCase{";", ";", true, {""}},
        SplitCase{"a;", ";", true, {"a", ""}},
        SplitCase{"a::b::::c", "::", true, {"a", "b", "", "c"}},
        SplitCase{"::a", "::", true, {"a"}},
        // Only one leading separator is skipped; a blank inside the separator text is no set.
        SplitCase{"a, b,c", ", ", true, {"a", "b,c"}}));

TEST(SplitView, ViewsPointIntoTheGivenText)
{
    const std::string text = "ab cd";
    const std::vector<std::string_view> parts = stlutils::split_view(text, " ");
    ASSERT_EQ(parts.size(), 2u);
    // Equal addresses prove that the parts refer to the original characters and are not copies.
    // Such views are valid only while the text lives unchanged; "cd" starts at offset 3.
    EXPECT_EQ(parts[0].data(), text.data());
    EXPECT_EQ(parts[1].data(), text.data() + 3);
}

// ---------------------------------------------------------------------------------------------
// join

TEST(Join, PlacesOneSeparatorBetweenElements)
{
    const std::vector<std::string> three{"a", "bb", "c"};
    EXPECT_EQ(stlutils::join(",", three.begin(), three.end()), "a,bb,c");
    const std::vector<std::string> one{"solo"};
    EXPECT_EQ(stlutils::join(", ", one.begin(), one.end()), "solo");
    // Empty elements still get their separators: two separators stand among three elements, which
    // leaves "--x--".
    const std::vector<std::string> withEmpty{"", "x", ""};
    EXPECT_EQ(stlutils::join("--", withEmpty.begin(), withEmpty.end()), "--x--");
    // List iterators cannot be subtracted or compared by order, so join has to work by stepping
    // through the range. The array after it shows that elements may also be C strings.
    const std::list<std::string> listed{"p", "q"};
    EXPECT_EQ(stlutils::join("/", listed.begin(), listed.end()), "p/q");
    const std::array<const char*, 2> literals{"u", "v"};
    EXPECT_EQ(stlutils::join("", literals.begin(), literals.end()), "uv");
}

TEST(Join, EmptyRangeGivesEmptyText)
{
    const std::vector<std::string> none;
    EXPECT_EQ(stlutils::join(",", none.begin(), none.end()), "");
}

TEST(Join, EndBeforeBeginThrowsInvalidArgument)
{
    const std::vector<std::string> three{"a", "b", "c"};
    try
    {
        // Going from the third element back to the first is a distance of -2. Plain stepping from
        // begin would never meet end, so the range has to be refused up front.
        stlutils::join(",", three.begin() + 2, three.begin());
        FAIL() << "no exception";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ(e.what(), "stlutils::join : end must be reachable from begin");
    }
}

// ---------------------------------------------------------------------------------------------
// replace_constants

struct SubstituteCase
{
    // Also serves as the parameter type of the reference expansion tests further down, which use
    // the same constants.
    std::string text, expected;
};

class ReplaceConstantsTest : public ::testing::TestWithParam<SubstituteCase>
{
};

TEST_P(ReplaceConstantsTest, SubstitutesBareNames)
{
    EXPECT_EQ(stlutils::replace_constants(GetParam().text, SampleConstants()), GetParam().expected);
}

// The slash in the value of "prefix" and the one already in the text are both kept, hence the
// double slash in the first result.
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceConstantsTest,
    ::testing::Values(
        SubstituteCase{"prefix/logo.png", "/img//logo.png"},
        // Whole-name match first: "ax" is its own constant, not "a" + "x".
        SubstituteCase{"a", "1"},
        SubstituteCase{"ax", "7"},
        // Plain substring replacement in ascending name order: "a" goes before "ax" can match,
        // and names are replaced inside words.
        SubstituteCase{"ax+1", "1x+1"},
        SubstituteCase{"image", "im1ge"},
        SubstituteCase{"", ""},
        SubstituteCase{"none here", "none here"},
        // Dollar-brace references are no special case here.
        SubstituteCase{"${b}", "${x}"}));

TEST(ReplaceConstants, ResultThatIsAWholeNameGivesThatNamesValue)
{
    // "bi-g" is no name; "i-" -> "i" makes it "big", which is then looked up once more.
    const ConstantMap constants{{"big", "42"}, {"i-", "i"}};
    // Two lookups surround the replacement: one on the text as given, one on the result. Without
    // the second, the answer would be "big".
    EXPECT_EQ(stlutils::replace_constants("bi-g", constants), "42");
    // A whole-name text gives its value without any substring replacement.
    EXPECT_EQ(stlutils::replace_constants("i-", constants), "i");
}

// ---------------------------------------------------------------------------------------------
// expand_constants / expand_known_constants

class ExpandConstantsTest : public ::testing::TestWithParam<SubstituteCase>
{
};

TEST_P(ExpandConstantsTest, ExpandsReferencesInBothVariants)
{
    // With known names only, the strict and the lenient variant must agree, so one expected text
    // serves both. Their differences are tested separately.
    EXPECT_EQ(stlutils::expand_constants(GetParam().text, SampleConstants()), GetParam().expected);
    EXPECT_EQ(stlutils::expand_known_constants(GetParam().text, SampleConstants()), GetParam().expected);
}

// In "${a${b}}" the inner reference becomes "x", the outer one then reads "${ax}" and yields 7. A
// dollar sign without a brace after it, or a brace outside a reference, is plain text: "$${a}"
// keeps its first dollar sign and gives "$1".
INSTANTIATE_TEST_SUITE_P(Cases, ExpandConstantsTest,
    ::testing::Values(
        SubstituteCase{"${a} px", "1 px"},
        SubstituteCase{"${a${b}}", "7"},
        SubstituteCase{"${prefix}logo.png", "/img/logo.png"},
        SubstituteCase{"${a}${b}${ax}", "1x7"},
        SubstituteCase{"w${a${b}}h${b}", "w7hx"},
        SubstituteCase{"no reference}", "no reference}"},
        SubstituteCase{"lone $ and { and }", "lone $ and { and }"},
        SubstituteCase{"$${a}", "$1"},
        SubstituteCase{"{${a}}", "{1}"},
        SubstituteCase{"", ""}));

TEST(ExpandConstants, InsertedValuesAreNotScannedAgain)
{
    // Each value would cause trouble if scanned again: "ref" would expand to itself for ever, and
    // the "${" from "open" would join the following "x}" into a new reference worth 1.
    const ConstantMap constants{{"ref", "${ref}"}, {"open", "${"}, {"x", "1"}};
    EXPECT_EQ(stlutils::expand_constants("${ref}", constants), "${ref}");
    EXPECT_EQ(stlutils::expand_constants("${open}x}", constants), "${x}");
    EXPECT_EQ(stlutils::expand_known_constants("${ref}-${x}", constants), "${ref}-1");
}

TEST(ExpandConstants, EmptyInnerValueStillClosesTheOuterReference)
{
    // The scan resumes right after the inserted inner value, which is where the outer "}" is.
    const ConstantMap constants{{"a", "A"}, {"b", ""}, {"c", "C"}, {"", "empty-name"}};
    EXPECT_EQ(stlutils::expand_constants("${a${b}}", constants), "A");
    EXPECT_EQ(stlutils::expand_constants("${a${b}}${c}", constants), "AC");
    EXPECT_EQ(stlutils::expand_constants("${${b}}", constants), "empty-name");
    EXPECT_EQ(stlutils::expand_known_constants("${a${b}}${c}", constants), "AC");
}

TEST(ExpandConstants, DeepNestingExpandsInnermostFirst)
{
    const ConstantMap constants{{"1", "2"}, {"2", "3"}, {"3", "done"}};
    // The steps are "${1}" to 2, "${2}" to 3 and "${3}" to "done"; each result becomes the name of
    // the reference around it.
    EXPECT_EQ(stlutils::expand_constants("${${${1}}}", constants), "done");
    // Hostile depth is handled without recursion.
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "${";
    deep += "1";
    for (int i = 0; i < 20000; ++i)
        deep += "}";
    // The three innermost levels resolve to "done", which is no constant, so the fourth level
    // throws. The test therefore expects an ordinary unknown-name exception rather than an
    // exhausted stack.
    EXPECT_THROW(stlutils::expand_constants(deep, constants), Veltrix::CException);
}

TEST(ExpandConstants, UnknownNameThrowsWithTextAndName)
{
    const std::string what = ThrownMessage([] { stlutils::expand_constants("${a} ${n} ${b}", SampleConstants()); });
    EXPECT_EQ(WithoutLocation(what), "In string \"${a} ${n} ${b}\", constant not found: n");
    // The location was cut off for the comparison above, so it is checked here by file name,
    // leaving the line number open.
    EXPECT_NE(what.find("utils.cpp:"), std::string::npos) << what;

    const std::string nested = ThrownMessage([] { stlutils::expand_constants("${q${b}}", SampleConstants()); });
    // The message quotes the text as first given, but names the constant as it stood after the
    // inner expansion, "q" followed by "x".
    EXPECT_EQ(WithoutLocation(nested), "In string \"${q${b}}\", constant not found: qx");

    const std::string empty = ThrownMessage([] { stlutils::expand_constants("${}", SampleConstants()); });
    EXPECT_EQ(WithoutLocation(empty), "In string \"${}\", constant not found: ");
}

TEST(ExpandKnownConstants, UnknownReferencesStayAsWritten)
{
    // An unknown name does not end the scan: the reference to "b" after it is still expanded.
    EXPECT_EQ(stlutils::expand_known_constants("${a} ${n} ${b}", SampleConstants()), "1 ${n} x");
    EXPECT_EQ(stlutils::expand_known_constants("${n}${a}", SampleConstants()), "${n}1");
    // A missing inner name leaves the outer reference as written too.
    EXPECT_EQ(stlutils::expand_known_constants("${a${n}}-${b}", SampleConstants()), "${a${n}}-x");
    // A known inner value whose outer name is unknown: the inner one is expanded.
    EXPECT_EQ(stlutils::expand_known_constants("${q${b}}", SampleConstants()), "${qx}");
}

class BracketsMismatchTest : public ::testing::TestWithParam<std::string>
{
};

TEST_P(BracketsMismatchTest, ThrowsInBothVariants)
{
    const std::string text = GetParam();
    const std::string expected = "Brackets mismatch in string: " + text;
    // The lenient variant forgives unknown names but not an unclosed reference, so both must throw
    // the same message with the whole original text.
    EXPECT_EQ(WithoutLocation(ThrownMessage([&] { stlutils::expand_constants(text, SampleConstants()); })), expected);
    EXPECT_EQ(WithoutLocation(ThrownMessage([&] { stlutils::expand_known_constants(text, SampleConstants()); })),
              expected);
}

// A reference that is closed does not make up for one that is not: in "${a${b}" the only closing
// brace belongs to the inner reference. The last case adds an unknown name, and the mismatch is
// still what gets reported.
INSTANTIATE_TEST_SUITE_P(Cases, BracketsMismatchTest,
    ::testing::Values("${a", "x ${", "${a${b}", "${a} ${b", "${n${b}"));

} // namespace
