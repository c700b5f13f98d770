/*
 * Checks both path conversions: round trips over every UTF-8 length, the one-way change of
 * backslashes, and the exception for malformed input.
 */
#include "Utils/WidePath.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Veltrix::JuceVeltrixLib;

TEST(WidePath, RoundTripsEveryUtf8Length)
{
    // One-, two-, three- and four-byte sequences (the last one a surrogate pair in UTF-16).
    const std::string text = "a/\xC3\xA9/\xE2\x82\xAC/\xF0\x9F\x8E\xB9.png";
    const WidePath wide = Utf8ToWidePath(text);
    const WidePath expected = u"a/\u00E9/\u20AC/\U0001F3B9.png";
    EXPECT_EQ(wide, expected);
    // Converting back to the exact bytes works here because the text holds no backslash.
    EXPECT_EQ(WidePathToUtf8(wide), text);
}

TEST(WidePath, BackslashesBecomeSlashesOnlyTowardsUtf8)
{
    // Going to UTF-8 unifies the separators, going to wide keeps them, so a path with backslashes
    // does not survive a round trip unchanged.
    EXPECT_EQ(WidePathToUtf8(u"images\\knobs\\a.vstr"), "images/knobs/a.vstr");
    EXPECT_EQ(Utf8ToWidePath("images\\a.png"), WidePath(u"images\\a.png"));
}

TEST(WidePath, MalformedInputRaisesTheStandardConversionError)
{
    const char* const badUtf8[] = {
        "\x80",             // continuation byte as lead
        "\xC3",             // truncated
        "\xC0\xAF",         // overlong "/"
        "\xED\xA0\x80",     // encoded surrogate
        "\xF4\x90\x80\x80", // past U+10FFFF
        "\xE2\x28\xA1",     // bad continuation
        "\xFF",
    };
    for (const char* bad : badUtf8)
        EXPECT_THROW(Utf8ToWidePath(bad), std::range_error) << "input " << bad;

    // A lone high half, a lone low half, and a high half followed by an ordinary letter.
    const WidePath badWide[] = {WidePath(1, char16_t(0xD800)), WidePath(1, char16_t(0xDC00)),
                                WidePath{char16_t(0xD800), u'a'}};
    for (const WidePath& bad : badWide)
        EXPECT_THROW(WidePathToUtf8(bad), std::range_error);
}
