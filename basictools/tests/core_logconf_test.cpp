/*
 * Checks how the text of a log configuration becomes a LogConfig, and how log file names are
 * stamped and rotated. The parser tests with text go through Parse, which writes it to a temporary
 * file, runs ParseLogConf under a console capture and returns settings and echoed lines together.
 * The defaults test calls the parser directly, with a path that does not open. The file name tests
 * call their functions directly; the stamp test changes the process time zone for its duration.
 */
#include "basictools/LogConfig.h"

#include "core_test_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace
{

using CoreTest::CoutCapture;
using CoreTest::TempDir;
using Categories = std::map<std::string, int, std::less<>>;

struct ParseResult
{
    LogConfig config;
    std::string out;
};

// The capture is read after ParseLogConf has returned and before the locals go, so out holds the
// whole console text of one parse. Because each call uses its own directory, cases cannot see each
// other's file.
ParseResult Parse(const std::string& text)
{
    TempDir dir;
    CoreTest::WriteFile(dir / "log.conf", text);
    CoutCapture capture;
    ParseResult result{ParseLogConf(dir / "log.conf"), ""};
    result.out = capture.Text();
    return result;
}

struct CategoryCase
{
    const char* name;
    const char* conf;
    Categories expected;
    // Compared as a whole, so an empty string also asserts that the parser printed nothing.
    const char* expectedOut;
};

TEST(CoreParseLogConf, CategoryLines)
{
    // The rows fix the level numbers: debug 0, info 1, notice 2, warning 3, error 4, except 5,
    // assert 6. An unknown level is reported and stored as 4. DebugAllFlag acts only on the
    // category lines after it: with the flag at 3, "a error" is stored as 0, and once it is back
    // to 0, "b error" is stored as 4. The value "x" counts as 0, so "gui notice" keeps its 2.
    const CategoryCase cases[] = {
        {"first line wins", "init debug\ninit error\n", {{"init", 0}}, ""},
        {"debug-all before", "DebugAllFlag 1\ngui error\n", {{"gui", 0}}, "## DebugAllFlag : 1\n"},
        {"debug-all after", "gui error\nDebugAllFlag 1\n", {{"gui", 4}}, "## DebugAllFlag : 1\n"},
        {"debug-all bad number", "DebugAllFlag x\ngui notice\n", {{"gui", 2}}, "## DebugAllFlag : x\n"},
        {"debug-all back to 0", "DebugAllFlag 3\na error\nDebugAllFlag 0\nb error\n", {{"a", 0}, {"b", 4}},
         "## DebugAllFlag : 3\n## DebugAllFlag : 0\n"},
        {"unknown level", "midi verbose\n", {{"midi", 4}}, "Log level verbose not existing.\n"},
        {"level names are exact", "a Debug\nb assert\nc except\n", {{"a", 4}, {"b", 6}, {"c", 5}},
         "Log level Debug not existing.\n"},
        {"tabs and blank runs", "\t  state \t\t warning  \r\n", {{"state", 3}}, ""},
        {"blanks before # make a category", "  # info\n", {{"#", 1}}, ""},
        {"comments only in the first column", "# gui debug\n// midi debug\n#x\n", {}, ""},
        {"PERF_ lines are skipped silently", "PERF_x\nPERF_a b c\nPERF_timer debug\n", {}, ""},
        {"blank lines", "\n   \n\t\n\r\n", {}, ""},
    };
    for (const CategoryCase& c : cases)
    {
        const ParseResult result = Parse(c.conf);
        EXPECT_EQ(result.config.categories, c.expected) << c.name;
        EXPECT_EQ(result.out, c.expectedOut) << c.name;
    }
}

TEST(CoreParseLogConf, MalformedLinesAreReportedAndSkipped)
{
    // One word is too few and three are too many. Both lines are echoed with a warning and the
    // parse goes on, which the stored init level proves.
    const ParseResult result = Parse("OutputFile\ngui debug extra\ninit info\n");
    EXPECT_EQ(result.out, "## WARNING : this line is ignored as not well-formed OutputFile\n"
                          "## WARNING : this line is ignored as not well-formed gui debug extra\n");
    EXPECT_EQ(result.config.categories, (Categories{{"init", 1}}));
    EXPECT_EQ(result.config.OutputFile, "");
}

TEST(CoreParseLogConf, KeysAreEchoedAndApplied)
{
    // The three flags are given the opposite of their defaults, so a key that was echoed but not
    // applied would show up here.
    const ParseResult result =
        Parse("OutputFile /tmp/x.log\nLogInRelease 1\nLogOutputColors 0\nExtendedFilename 0\n");
    EXPECT_EQ(result.out, "## OutputFile : /tmp/x.log\n## LogInRelease : 1\n## LogOutputColors : 0\n"
                          "## ExtendedFilename : 0\n");
    EXPECT_EQ(result.config.OutputFile, "/tmp/x.log");
    EXPECT_TRUE(result.config.LogInRelease);
    EXPECT_FALSE(result.config.LogOutputColors);
    EXPECT_FALSE(result.config.ExtendedFilename);
    EXPECT_EQ(result.config.LogRotate, 0);
    // Naming an output file does not turn this on; the parser only records the name.
    EXPECT_FALSE(result.config.fileOutput);
}

TEST(CoreParseLogConf, DefaultsForAFileThatDoesNotOpen)
{
    CoutCapture capture;
    // A missing file is not an error for the parser: it returns the defaults and prints nothing.
    const LogConfig config = ParseLogConf("/nonexistent/veltrix/log.conf");
    EXPECT_TRUE(config.categories.empty());
    EXPECT_EQ(config.OutputFile, "");
    EXPECT_EQ(config.LogRotate, 0);
    EXPECT_TRUE(config.ExtendedFilename);
    EXPECT_FALSE(config.LogInRelease);
    EXPECT_TRUE(config.LogOutputColors);
    EXPECT_EQ(capture.Text(), "");
}

TEST(CoreParseLogConf, RotationSwitchesTheStampOffInEitherOrder)
{
    // A rotation count forces ExtendedFilename to false even when a later line asks for 1. The
    // echo still shows the value as written, so console and config differ on purpose here.
    const ParseResult rotateFirst = Parse("LogRotate 2\nExtendedFilename 1\n");
    EXPECT_EQ(rotateFirst.config.LogRotate, 2);
    EXPECT_FALSE(rotateFirst.config.ExtendedFilename);
    EXPECT_EQ(rotateFirst.out, "## LogRotate : 2\n## ExtendedFilename : 1\n");

    // In this order the flag has already been read when the rotation arrives, so the result cannot
    // depend on a check made at the ExtendedFilename line alone.
    const ParseResult stampFirst = Parse("ExtendedFilename 1\nLogRotate 2\n");
    EXPECT_EQ(stampFirst.config.LogRotate, 2);
    EXPECT_FALSE(stampFirst.config.ExtendedFilename);
    EXPECT_EQ(stampFirst.out, "## ExtendedFilename : 1\n## LogRotate : 2\n");
}

TEST(CoreParseLogConf, LeadingIntegersAreReadLikeTheCLibrary)
{
    struct NumberCase
    {
        const char* value;
        int rotate;
        bool flag;
    };
    // Reading stops at the first character that is not a digit, so "+4x" gives 4, while "x4" has
    // no leading number and gives 0. A value too large is held at the int maximum, 2147483647. The
    // flag is true only for values above zero: -2 is kept as a rotation count but reads as false.
    const NumberCase cases[] = {
        {"3", 3, true}, {"+4x", 4, true}, {"x4", 0, false}, {"-2", -2, false}, {"0", 0, false},
        {"99999999999999999999", 2147483647, true},
    };
    for (const NumberCase& c : cases)
    {
        const ParseResult rotate = Parse(std::string("LogRotate ") + c.value + "\n");
        EXPECT_EQ(rotate.config.LogRotate, c.rotate) << c.value;
        const ParseResult flag = Parse(std::string("LogInRelease ") + c.value + "\n");
        EXPECT_EQ(flag.config.LogInRelease, c.flag) << c.value;
    }
}

TEST(CoreParseLogConf, ALineThatDoesNotFitEndsTheParse)
{
    // The warning for a single word of 255 characters shows that the line was read. With one
    // character more not even the warning appears, because the parse has already ended.
    const std::string fits(255, 'a');
    EXPECT_EQ(Parse(fits + "\n").out, "## WARNING : this line is ignored as not well-formed " + fits + "\n");
    EXPECT_EQ(Parse(fits + "a\ninit debug\n").out, "") << "256 characters do not fit";

    const std::string longLine(300, 'b');
    // Lines before the long one keep their effect and those after it have none: init and
    // OutputFile are set, while gui and LogInRelease stay out.
    const ParseResult ended = Parse("init debug\nOutputFile /tmp/a.log\n" + longLine + "\ngui info\nLogInRelease 1\n");
    EXPECT_EQ(ended.config.categories, (Categories{{"init", 0}}));
    EXPECT_EQ(ended.config.OutputFile, "/tmp/a.log");
    EXPECT_FALSE(ended.config.LogInRelease);
    EXPECT_EQ(ended.out, "## OutputFile : /tmp/a.log\n");

    // Exactly 255 characters still fit, with a Windows line end too; 256 do not. A carriage
    // return alone ends no line.
    struct EdgeCase
    {
        std::size_t nameLength; // the line is the name, " error" and the line end
        const char* lineEnd;
        bool fits;
    };
    // The six characters of " error" bring a name of 249 to exactly 255. In "\r\r\n" only the last
    // carriage return belongs to the line end; the other counts as character 256, so the line no
    // longer fits.
    const EdgeCase edges[] = {
        {249, "\n", true}, {249, "\r\n", true}, {249, "\r", false}, {248, "\r\n", true},
        {250, "\n", false}, {250, "\r\n", false}, {249, "\r\r\n", false},
    };
    for (const EdgeCase& c : edges)
    {
        const std::string name(c.nameLength, 'c');
        // The last line has no line end, so the rows that fit also show that an unterminated final
        // line is parsed.
        const std::string conf = name + " error" + c.lineEnd + "gui info";
        const Categories expected = c.fits ? Categories{{name, 4}, {"gui", 1}} : Categories{};
        EXPECT_EQ(Parse(conf).config.categories, expected) << c.nameLength + 6 << " characters, line end "
                                                           << (std::string(c.lineEnd).size());
    }
    // A line that fits exactly and ends the file with a carriage return alone.
    EXPECT_EQ(Parse(std::string(249, 'd') + " info\r").config.categories, (Categories{{std::string(249, 'd'), 1}}));
}

TEST(CoreLogFileNames, StampIsYearThenMonthDayAndTime)
{
    const char* previous = std::getenv("TZ");
    // The text is copied before setenv, which may invalidate the pointer from getenv. After that,
    // previous only tells whether TZ was set at all.
    const std::string saved = previous != nullptr ? previous : "";
    setenv("TZ", "UTC", 1);
    tzset();
    // The day is padded to two places and the blank becomes an underscore, hence "Dec__5" here and
    // "Dec_20" fifteen days later.
    EXPECT_EQ(LogFileStamp(1796450677), "2026_Dec__5_06-04-37");
    EXPECT_EQ(LogFileStamp(1796450677 + 15 * 86400), "2026_Dec_20_06-04-37");
    if (previous != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // The C library has to read TZ again, or later local times in this process would still be in
    // UTC.
    tzset();
}

TEST(CoreLogFileNames, RotationInsertionPointAndCounter)
{
    // The result is the index of the extension's dot, or the length of the name when there is
    // none. A dot in a folder does not count: "/a.d/log" gives 8, its full length. The last row
    // shows that a backslash also separates folders here.
    EXPECT_EQ(LogNameInsertionPoint("/a/log.txt"), 6u);
    EXPECT_EQ(LogNameInsertionPoint("/a.d/log"), 8u);
    EXPECT_EQ(LogNameInsertionPoint("/a/log"), 6u);
    EXPECT_EQ(LogNameInsertionPoint("C:\\a.d\\log"), 10u);

    struct CounterCase
    {
        const char* text;
        int rotate;
        int expected;
    };
    // A valid counter n gives (n + 1) modulo the rotation count: 7 with 3 gives 8 mod 3 = 2.
    // Empty, unreadable, negative and out-of-range texts restart at 0. The largest 64-bit value is
    // still valid and must give 2, so the addition must not overflow.
    const CounterCase cases[] = {
        {"", 3, 0},  {"0", 3, 1},  {"1", 3, 2},   {"2", 3, 0},    {" 7\n", 3, 2},
        {"garbage", 3, 0}, {"-1", 3, 0}, {"-7", 3, 0}, {"9223372036854775807", 3, 2}, {"99999999999999999999", 3, 0},
        {"5", 1, 0},
    };
    for (const CounterCase& c : cases)
        EXPECT_EQ(NextLogRotation(c.text, c.rotate), c.expected) << "'" << c.text << "' R=" << c.rotate;
}

} // namespace
