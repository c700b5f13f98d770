/*
 * Exercises the process-wide logger by writing small configuration files, calling Init and
 * comparing what reaches a captured std::cout or a log file. The logger is a singleton whose
 * configuration, output file and hold on stdout last from one call to the next, so the fixture
 * releases it around each test. CoutCapture has to exist before Init for the notes to be caught,
 * and Clear drops them before exact comparisons. Where stdout is redirected, later checks read the
 * file instead. The last tests depend on the build: they cover use-counted start and stop, through
 * InitBridgeLogging or StartLogging.
 */
#include "basictools/Log.h"
#include "basictools/Resources.h"

#include "core_test_helpers.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <iomanip>
#include <regex>
#include <stdexcept>
#include <thread>

namespace
{

using CoreTest::CoutCapture;
using CoreTest::LineTail;
using CoreTest::ReadFile;
using CoreTest::TempDir;

#if defined(VELTRIX_AAX_BRIDGE) && VELTRIX_AAX_BRIDGE
// Chosen at compile time: the bridge build writes its log file without redirecting stdout, so
// tests that run in both builds branch on this for where std::cout text ends up.
constexpr bool kBridge = true;
#else
constexpr bool kBridge = false;
#endif

// Groups: 1 a number, 2 the thread id, 3 the category, 4 the level and 5 the message. The dot does
// not match a newline, so a line must lose its ending before it is matched.
const std::regex kLineShape(R"(^\| (-?\d+) +\| T(\d+) +\| (\S+) +\| (\w+) +\| (.*)$)");

class CoreLog : public ::testing::Test
{
protected:
    void SetUp() override { CLog::ReleaseInstance(); }
    void TearDown() override
    {
        // Released here, while m_dir still exists: members are destroyed after TearDown, and the
        // log file may lie in that folder.
        CLog::ReleaseInstance();
        Veltrix::Resources::ReleaseInstance();
        Veltrix::Platform::SetKnownFolderForTesting(Veltrix::KnownFolder::Desktop, std::nullopt);
    }

    std::string Init(const std::string& conf) { return CoreTest::InitLoggerWith(m_dir, conf); }

    TempDir m_dir;
};

TEST_F(CoreLog, UnconfiguredLoggerWritesNothing)
{
    CoutCapture capture;
    CLog* log = CLog::GetInstance();
    // The levels are consecutive integers from debug to assert, so the loop covers the whole
    // range; even assert stays off without an output.
    for (int level = kLogDebug; level <= kLogAssert; ++level)
        EXPECT_FALSE(log->IsEnabled("anything", level));
    VLOG("anything", kLogAssert, "dropped");
    log->Log("anything", kLogError, "dropped");
    EXPECT_EQ(capture.Text(), "");
    EXPECT_TRUE(log->GetConfig().categories.empty()) << "no output: nothing is added either";
}

TEST_F(CoreLog, LineLayoutHasFixedMinimumWidths)
{
    CoutCapture capture;
    Init(CoreTest::ConsoleConf(""));
    std::ostringstream message;
    message << "[CONF] productname:app";
    const std::string line = CLog::GetInstance()->FormatLine("description", kLogNotice, message);

    std::smatch match;
    const std::string withoutEnd = line.substr(0, line.size() - 1);
    ASSERT_TRUE(std::regex_match(withoutEnd, match, kLineShape)) << line;
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(line.substr(0, 2), "| ");
    // Fixed columns: the number fills 2 to 10, the bar and the T stand at 11 to 14, and the thread
    // id fills 15 to 19, so the category part starts at 20.
    EXPECT_EQ(line.substr(11, 4), " | T");
    EXPECT_EQ(line.substr(20), " | description | notice  | [CONF] productname:app\n");
    EXPECT_EQ(std::stol(match[2].str()), static_cast<long>(syscall(SYS_gettid)));
    EXPECT_GE(std::stol(match[1].str()), 0);

    std::ostringstream other;
    other << "m";
    // The widths are minimums: 11 for the category and 7 for the level. A longer category is
    // written in full and pushes the rest right, while gui gets eight spaces of padding.
    const std::string wide = CLog::GetInstance()->FormatLine("a_much_longer_category", kLogInfo, other);
    EXPECT_EQ(wide.substr(20), " | a_much_longer_category | info    | m\n");
    const std::string narrow = CLog::GetInstance()->FormatLine("gui", kLogAssert, other);
    EXPECT_EQ(narrow.substr(20), " | gui         | assert  | m\n");
}

TEST_F(CoreLog, UnknownCategoryIsAddedAtWarning)
{
    CoutCapture capture;
    Init(CoreTest::ConsoleConf("init info\n"));
    capture.Clear();
    CLog* log = CLog::GetInstance();
    VLOG("fresh", kLogInfo, "hidden");
    VLOG("fresh", kLogWarning, "shown " << 42);
    VLOG("init", kLogInfo, "init shown");
    VLOG("init", kLogDebug, "init hidden");
    const std::string out = capture.Text();
    EXPECT_EQ(out.find("hidden"), std::string::npos) << out;
    EXPECT_NE(out.find(LineTail("fresh", "warning", "shown 42")), std::string::npos) << out;
    EXPECT_NE(out.find(LineTail("init", "info", "init shown")), std::string::npos) << out;
    EXPECT_EQ(log->GetConfig().categories.at("fresh"), kLogWarning);
}

int g_evaluations = 0;
int CountedValue()
{
    ++g_evaluations;
    return 1;
}

TEST_F(CoreLog, DisabledStatementsDoNotBuildTheirMessage)
{
    CoutCapture capture;
    Init(CoreTest::ConsoleConf("quiet error\n"));
    g_evaluations = 0;
    // The message is a macro argument expanded behind the level test, so a disabled statement
    // skips its calls too. Code must not put needed side effects into a message.
    VLOG("quiet", kLogInfo, "value " << CountedValue());
    EXPECT_EQ(g_evaluations, 0);
    VLOG("quiet", kLogError, "value " << CountedValue());
    EXPECT_EQ(g_evaluations, 1);
}

TEST_F(CoreLog, SitePrefixAndTraces)
{
    CoutCapture capture;
    Init(CoreTest::ConsoleConf("site debug\n"));
    capture.Clear();
    // Must stay directly above the three statements: line is the number of the first, and the
    // checks expect the others at line + 1 and line + 2.
    const int line = __LINE__ + 1;
    VLOG_SITE("site", kLogNotice, "x=" << 3);
    VLOG_IN("site");
    VLOG_OUT("site");
    const std::string at = "core_log_test.cpp:";
    const std::string out = capture.Text();
    EXPECT_NE(out.find(LineTail("site", "notice", at + std::to_string(line) + " [TestBody] x=3")), std::string::npos)
        << out;
    EXPECT_NE(out.find(LineTail("site", "debug", "In : " + at + std::to_string(line + 1) + " [TestBody] ")),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(LineTail("site", "debug", "Out : " + at + std::to_string(line + 2) + " [TestBody] ")),
              std::string::npos)
        << out;
    // The second argument is a set of separators and the last of them found decides: the mixed
    // path is cut after the slash, and a path ending in a separator leaves an empty name.
    EXPECT_STREQ(GetBaseFileName("C:\\src\\a/b.cpp", "/\\"), "b.cpp");
    EXPECT_STREQ(GetBaseFileName("plain.cpp", "/\\"), "plain.cpp");
    EXPECT_STREQ(GetBaseFileName("dir/", "/"), "");
}

TEST_F(CoreLog, LogVariantsComposeTheirMessage)
{
    CoutCapture capture;
    Init(CoreTest::ConsoleConf("v debug\n"));
    capture.Clear();
    CLog* log = CLog::GetInstance();
    log->Log("v", kLogInfo, "plain");
    log->LogStringMessage("v", kLogNotice, "string");
    log->LogTextAndString("v", kLogWarning, "text:", "tail");
    log->LogError("v", "failure");
    const std::string out = capture.Text();
    for (const std::string& tail :
         {LineTail("v", "info", "plain"), LineTail("v", "notice", "string"), LineTail("v", "warning", "text:tail"),
          LineTail("v", "error", "failure")})
        EXPECT_NE(out.find(tail), std::string::npos) << tail;
}

TEST_F(CoreLog, ConsoleColoursWrapWarningAndErrorLines)
{
    CoutCapture capture;
    Init("LogInRelease 1\nc debug\n");
    capture.Clear();
    VLOG("c", kLogError, "bad");
    VLOG("c", kLogWarning, "careful");
    VLOG("c", kLogNotice, "fyi");
    const std::vector<std::string> lines = CoreTest::Lines(capture.Text());
    // The reset code is written after the line's newline, so it opens the next line: three
    // messages give four lines, the last holding just the reset.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].substr(0, 9), "\033[1;31m| ");
    EXPECT_EQ(lines[0].substr(lines[0].size() - 5), "| bad");
    EXPECT_EQ(lines[1].substr(0, 12), "\033[0m\033[1;33m|");
    EXPECT_EQ(lines[2].substr(0, 6), "\033[0m| ");
    EXPECT_EQ(lines[2].substr(lines[2].size() - 5), "| fyi");
    EXPECT_EQ(lines[3], "\033[0m");
}

TEST_F(CoreLog, CheckAndAssertMessages)
{
    CoutCapture capture;
    // The threshold of the category decides what a failed Assert does: at error it logs and
    // throws, at except it throws without a line, at assert it does neither.
    Init(CoreTest::ConsoleConf("chk error\nexc except\nasr assert\n"));
    capture.Clear();
    CLog* log = CLog::GetInstance();

    log->Check(true, "never", 1, "f.cpp", "chk");
    log->Check(false, "x > 1", 12, "f.cpp", "chk");
    EXPECT_NE(capture.Text().find(LineTail("chk", "error", "Condition failed  => x > 1\nin file : f.cpp:12\n")),
              std::string::npos)
        << capture.Text();

    capture.Clear();
    try
    {
        log->Assert(false, "ptr != nullptr", 30, "g.cpp", "chk");
        FAIL() << "an error-level category throws";
    }
    catch (const std::logic_error& error)
    {
        EXPECT_STREQ(error.what(), "ptr != nullptr");
    }
    EXPECT_NE(capture.Text().find(LineTail("chk", "error", "assert fail  => ptr != nullptr\nat file : g.cpp:30\n")),
              std::string::npos)
        << capture.Text();

    capture.Clear();
    EXPECT_THROW(log->Assert(false, "false", 1, "g.cpp", "exc"), std::logic_error);
    EXPECT_EQ(capture.Text(), "") << "except level: thrown, not logged";

    EXPECT_NO_THROW(log->Assert(false, "false", 1, "g.cpp", "asr"));
    EXPECT_NO_THROW(log->Assert(true, "true", 1, "g.cpp", "exc"));
    EXPECT_EQ(capture.Text(), "");

    const int line = __LINE__ + 1;
    VCHECK(1 + 1 == 3, "chk");
    EXPECT_NE(capture.Text().find("Condition failed  => 1 + 1 == 3\nin file : core_log_test.cpp:" + std::to_string(line) + "\n"),
              std::string::npos)
        << capture.Text();
    EXPECT_THROW(VASSERT(false, "chk"), std::logic_error);
}

TEST_F(CoreLog, AConfigurationThatDoesNotOpenKeepsTheOneInForce)
{
    // Linux lets a folder be opened for reading and fails just at the read, so this case needs
    // more than a test of the open.
    std::filesystem::create_directories(m_dir.Path() / "folder.conf");
    struct PathCase
    {
        const char* name;
        std::string path;
    };
    const PathCase cases[] = {
        {"missing file", m_dir / "missing.conf"},
        {"folder", m_dir / "folder.conf"},
    };
    for (const PathCase& c : cases)
    {
        CoutCapture capture;
        Init(CoreTest::ConsoleConf("kept info\n"));
        capture.Clear();
        CLog::GetInstance()->Init(c.path);
        EXPECT_EQ(capture.Text(), "Conf file " + c.path + " not found.\n") << c.name;
        // Info on and debug off together pin the old threshold. Had the category been lost, it
        // would come back at warning and info would be off.
        EXPECT_TRUE(CLog::GetInstance()->IsEnabled("kept", kLogInfo)) << c.name;
        EXPECT_FALSE(CLog::GetInstance()->IsEnabled("kept", kLogDebug)) << c.name;
    }
}

TEST_F(CoreLog, AssertNeverThrowsWhileUnconfigured)
{
    EXPECT_NO_THROW(CLog::GetInstance()->Assert(false, "false", 1, "g.cpp", "any"));
}

// ---- Log files ---------------------------------------------------------------------------------

TEST_F(CoreLog, LogFileReceivesLinesAndRedirectionNotes)
{
    CoutCapture capture;
    const std::string file = m_dir / "app.log";
    Init("OutputFile " + file + "\nExtendedFilename 0\ninit info\n");
    EXPECT_EQ(CLog::GetInstance()->GetOutputFileName(), file);
    EXPECT_TRUE(CLog::GetInstance()->GetConfig().fileOutput);
    VLOG("init", kLogInfo, "into the file");
    std::cout << "plain stdout" << std::endl;

    // Read while the logger still has the file open, so the lines must have been flushed by now.
    const std::string text = ReadFile(file);
    EXPECT_EQ(text.rfind("#### Stdout redirected to file " + file + "\n", 0), 0u) << text;
    EXPECT_NE(text.find(LineTail("init", "info", "into the file")), std::string::npos) << text;
    EXPECT_NE(capture.Text().find("## OutputFile : " + file + "\n"), std::string::npos);
    EXPECT_NE(capture.Text().find("#### Redirect stdout to file " + file + "\n"), std::string::npos);
    if (kBridge)
    {
        EXPECT_EQ(text.find("plain stdout"), std::string::npos) << "the bridge leaves the host's stdout alone";
        EXPECT_NE(capture.Text().find("plain stdout"), std::string::npos);
    }
    else
    {
        EXPECT_NE(text.find("plain stdout\n"), std::string::npos) << "stdout writes into the log file";
        EXPECT_EQ(capture.Text().find("plain stdout"), std::string::npos);
    }

    // Release must hand std::cout its previous buffer back, otherwise the stream would keep
    // writing through a buffer whose file is closed.
    CLog::ReleaseInstance();
    std::cout << "after release" << std::endl;
    EXPECT_NE(capture.Text().find("after release"), std::string::npos) << "stdout has its own buffer back";
    EXPECT_EQ(ReadFile(file).find("after release"), std::string::npos);
}

TEST_F(CoreLog, ReconfiguringWithoutAFileGivesStdoutBack)
{
    CoutCapture capture;
    const std::string file = m_dir / "app.log";
    Init("OutputFile " + file + "\nExtendedFilename 0\n");
    const std::string second = m_dir / "second.conf";
    // This configuration names a category but no output, neither file nor console, so even error
    // is off for init.
    CoreTest::WriteFile(second, "init info\n");
    CLog::GetInstance()->Init(second);

    EXPECT_FALSE(CLog::GetInstance()->GetConfig().fileOutput);
    EXPECT_EQ(CLog::GetInstance()->GetOutputFileName(), "");
    EXPECT_FALSE(CLog::GetInstance()->IsEnabled("init", kLogError));
    std::cout << "back on stdout" << std::endl;
    EXPECT_NE(capture.Text().find("back on stdout"), std::string::npos);
    EXPECT_EQ(ReadFile(file).find("back on stdout"), std::string::npos);
}

TEST_F(CoreLog, TheFileHeldIsNeverReopenedOrTruncated)
{
    CoutCapture capture;
    const std::string conf = Init("OutputFile " + (m_dir / "app.log") + "\ninit info\n");
    const std::string file = CLog::GetInstance()->GetOutputFileName();
    ASSERT_EQ(file.rfind(m_dir / "app.log_", 0), 0u) << file;
    VLOG("init", kLogInfo, "first line");

    // A reopen that truncated the file would lose the first line, so the equal name has to be
    // recognised and the open file kept.
    CLog::GetInstance()->Init(conf); // same configuration, same stamp, same name
    EXPECT_EQ(CLog::GetInstance()->GetOutputFileName(), file);
    VLOG("init", kLogInfo, "second line");

    CLog::GetInstance()->Init(m_dir / "missing.conf");
    if (kBridge)
    {
        EXPECT_NE(capture.Text().find("Conf file " + (m_dir / "missing.conf") + " not found.\n"), std::string::npos)
            << capture.Text();
    }
    VLOG("init", kLogInfo, "third line");

    CLog::GetInstance()->Init("");
    VLOG("init", kLogInfo, "fourth line");
    CLog::ReleaseInstance();

    const std::string text = ReadFile(file);
    for (const char* message : {"first line", "second line", "third line", "fourth line"})
        EXPECT_NE(text.find(LineTail("init", "info", message)), std::string::npos) << message << "\n" << text;
    if (!kBridge)
    {
        // Standard output was the file meanwhile: the later notes went there.
        EXPECT_NE(text.find("## OutputFile : "), std::string::npos);
        EXPECT_NE(text.find("Conf file " + (m_dir / "missing.conf") + " not found.\n"), std::string::npos);
        EXPECT_NE(text.find("#### Log conf file empty.\n"), std::string::npos);
    }
}

TEST_F(CoreLog, RotationCyclesThroughTheCounter)
{
    CoutCapture capture;
    const std::string conf = "OutputFile " + (m_dir / "log.txt") + "\nLogRotate 3\nrun info\n";
    const char* expected[] = {"log_0.txt", "log_1.txt", "log_2.txt", "log_0.txt"};
    // The counter file holds the index in use. A run reads it, adds one and wraps at 3, and a
    // missing counter starts at 0, so runs 0 to 3 write to 0, 1, 2 and 0 again.
    for (int run = 0; run < 4; ++run)
    {
        Init(conf);
        EXPECT_EQ(CLog::GetInstance()->GetOutputFileName(), m_dir / expected[run]);
        VLOG("run", kLogInfo, "run " << run);
        // Released before the next Init so that a fresh logger reads the counter, as a new program
        // run would.
        CLog::ReleaseInstance();
        EXPECT_EQ(ReadFile(m_dir / "log_N.txt"), std::to_string(run % 3));
    }
    EXPECT_NE(ReadFile(m_dir / "log_0.txt").find("run 3"), std::string::npos);
    EXPECT_EQ(ReadFile(m_dir / "log_0.txt").find("run 0"), std::string::npos) << "a new run replaces the file";
    EXPECT_NE(ReadFile(m_dir / "log_2.txt").find("run 2"), std::string::npos);
}

TEST_F(CoreLog, BadRotationCountersRestartAtZero)
{
    CoutCapture capture;
    const std::string conf = "OutputFile " + (m_dir / "rot.log") + "\nLogRotate 4\n";
    // Text, a negative number, an empty file and a number too large for an integer type all count
    // as no usable counter, so the result is index 0 and not the next one.
    for (const char* counter : {"garbage", "-2", "", "99999999999999999999999"})
    {
        CoreTest::WriteFile(m_dir / "rot_N.log", counter);
        Init(conf);
        EXPECT_EQ(CLog::GetInstance()->GetOutputFileName(), m_dir / "rot_0.log") << "counter '" << counter << "'";
        CLog::ReleaseInstance();
        EXPECT_EQ(ReadFile(m_dir / "rot_N.log"), "0");
    }
    // A name whose only "." is in a folder gets the counter at its end.
    std::filesystem::create_directories(m_dir.Path() / "d.x");
    // Searching the whole path for the last dot would split the folder name and give d_0.x/plain,
    // in a folder that does not exist.
    Init("OutputFile " + (m_dir / "d.x/plain") + "\nLogRotate 2\n");
    EXPECT_EQ(CLog::GetInstance()->GetOutputFileName(), m_dir / "d.x/plain_0");
    EXPECT_TRUE(std::filesystem::exists(m_dir.Path() / "d.x" / "plain_N"));
}

TEST_F(CoreLog, BareFileNameGoesToTheDesktopWithAStamp)
{
    CoutCapture capture;
    std::filesystem::create_directories(m_dir.Path() / "Desktop");
    // Points the Desktop at the temporary folder, so the test does not write to the user's real
    // one. It must come before Init, which resolves the bare name.
    Veltrix::Platform::SetKnownFolderForTesting(Veltrix::KnownFolder::Desktop, m_dir / "Desktop");
    Init("OutputFile zephorins.log\nLogRotate 0\nExtendedFilename 1\n");
    // Dividing by 10000000 turns the start time into seconds, so it counts in units of 100
    // nanoseconds. The stamp is built from the logger's start and not from the moment of Init,
    // which keeps it constant for one logger.
    const std::string stamp = LogFileStamp(static_cast<std::time_t>(CLog::GetInstance()->GetStartTime() / 10000000));
    const std::string expected = m_dir / "Desktop" + "/zephorins.log_" + stamp;
    EXPECT_EQ(CLog::GetInstance()->GetOutputFileName(), expected);
    EXPECT_TRUE(std::filesystem::exists(expected));
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}_[A-Z][a-z]{2}_[_\d]\d_\d\d-\d\d-\d\d)"))) << stamp;
}

TEST_F(CoreLog, AFileThatDoesNotOpenLeavesTheConsole)
{
    CoutCapture capture;
    // LogInRelease 1 turns the console on, which leaves a place to write when the file fails; the
    // second configuration lacks it and so nothing is enabled.
    Init("OutputFile " + (m_dir / "no/such/dir/x.log") + "\nExtendedFilename 0\nLogInRelease 1\nLogOutputColors 0\n");
    EXPECT_FALSE(CLog::GetInstance()->GetConfig().fileOutput);
    VLOG("x", kLogError, "on the console");
    EXPECT_NE(capture.Text().find(LineTail("x", "error", "on the console")), std::string::npos);

    Init("OutputFile " + (m_dir / "no/such/dir/x.log") + "\n");
    capture.Clear();
    EXPECT_FALSE(CLog::GetInstance()->IsEnabled("x", kLogAssert));
    VLOG("x", kLogError, "nowhere");
    EXPECT_EQ(capture.Text(), "");
}

TEST_F(CoreLog, LinesOfManyThreadsAreWholeAndNoneIsLost)
{
    CoutCapture capture;
    const std::string file = m_dir / "mt.log";
    Init("OutputFile " + file + "\nExtendedFilename 0\n");
    constexpr int kThreads = 8;
    constexpr int kLines = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            const std::string category = "cat" + std::to_string(t); // new: inserted concurrently
            for (int i = 0; i < kLines; ++i)
                VLOG(category, kLogWarning, "thread " << t << " line " << i << " end");
        });
    for (std::thread& thread : threads)
        thread.join();
    CLog::ReleaseInstance();

    // next[t] is the line number expected from thread t; starting at 0 and growing by one, it
    // catches a lost, doubled or swapped line.
    std::vector<int> next(kThreads, 0);
    int total = 0;
    const std::regex message(R"(thread (\d+) line (\d+) end)");
    for (const std::string& line : CoreTest::Lines(ReadFile(file)))
    {
        if (line.rfind("#### ", 0) == 0)
            continue;
        std::smatch shape;
        ASSERT_TRUE(std::regex_match(line, shape, kLineShape)) << line;
        std::smatch parts;
        // The match keeps iterators into the string it searched, so the text needs a variable that
        // is still alive when parts is read.
        const std::string body = shape[5].str();
        ASSERT_TRUE(std::regex_match(body, parts, message)) << line;
        const int t = std::stoi(parts[1].str());
        ASSERT_EQ(shape[3].str(), "cat" + std::to_string(t));
        EXPECT_EQ(std::stoi(parts[2].str()), next[t]) << "lines of one thread stay in order";
        next[t] = std::stoi(parts[2].str()) + 1;
        ++total;
    }
    EXPECT_EQ(total, kThreads * kLines);
}

// One statement, met under changing configurations: what it remembers of its category never
// outlives the configuration it was read from.
void LogAtOneSite(int level)
{
    // The steps must all pass through this one statement; a second VLOG elsewhere would have its
    // own memory of the category and prove nothing about this one.
    VLOG("site", level, "at one site " << level);
}

TEST_F(CoreLog, AStatementFollowsEveryNewConfiguration)
{
    CoutCapture capture;
    struct Step
    {
        const char* name;
        bool freshLogger; // released and built again, or configured again in place
        std::string conf;
        int shownFrom;    // the lowest level let through; kLogAssert + 1: none
    };
    // The order matters: a step starts from what the one before left remembered, and the threshold
    // moves down, up and down again, then to nowhere and back.
    const Step steps[] = {
        {"error only", true, CoreTest::ConsoleConf("site error\n"), kLogError},
        {"reconfigured to info", false, CoreTest::ConsoleConf("site info\n"), kLogInfo},
        {"reconfigured, category unknown: warning", false, CoreTest::ConsoleConf("other debug\n"), kLogWarning},
        {"a new logger at debug", true, CoreTest::ConsoleConf("site debug\n"), kLogDebug},
        {"a new logger writing nowhere", true, "site debug\n", kLogAssert + 1},
        {"configured again, console on", false, CoreTest::ConsoleConf("site notice\n"), kLogNotice},
    };
    for (const Step& step : steps)
    {
        const std::string path = m_dir / "site.conf";
        CoreTest::WriteFile(path, step.conf);
        if (step.freshLogger)
            CLog::ReleaseInstance();
        CLog::GetInstance()->Init(path);
        capture.Clear();
        for (int level = kLogDebug; level <= kLogAssert; ++level)
            LogAtOneSite(level);
        const std::string out = capture.Text();
        for (int level = kLogDebug; level <= kLogAssert; ++level)
        {
            // kLogLevelNames is indexed by the level itself. With shownFrom at kLogAssert + 1 no
            // level qualifies, and the line must be absent throughout.
            const bool shown = out.find(LineTail("site", kLogLevelNames[level], "at one site " + std::to_string(level)))
                               != std::string::npos;
            EXPECT_EQ(shown, level >= step.shownFrom) << step.name << ", level " << kLogLevelNames[level] << "\n" << out;
        }
    }
}

int LogsWhileFormatted()
{
    // Runs while the message of an outer statement is being built, and sets its own stream to hex:
    // 255 becomes ff here and must not turn the rest of the outer line to hex.
    VLOG("inner", kLogWarning, "inner message " << std::hex << 255);
    return 7;
}

TEST_F(CoreLog, MessagesStartFromAPlainStreamAndMayLogThemselves)
{
    CoutCapture capture;
    Init(CoreTest::ConsoleConf("outer info\ninner info\n"));
    capture.Clear();
    // 255 in hex with its base is 0xff; the 1 becomes 0x1 and is filled to width 6 with three
    // stars.
    VLOG("outer", kLogInfo, "hex " << std::hex << std::showbase << 255 << std::setw(6) << std::setfill('*') << 1);
    // hex, showbase and the fill character stay set on a stream until changed, so a reused stream
    // must be reset or this would read 0xff.
    VLOG("outer", kLogInfo, "plain " << 255 << " " << 2.5);
    VLOG("outer", kLogInfo, "outer " << 1 << " " << LogsWhileFormatted() << " " << 2);
    const std::string out = capture.Text();
    EXPECT_NE(out.find(LineTail("outer", "info", "hex 0xff***0x1")), std::string::npos) << out;
    EXPECT_NE(out.find(LineTail("outer", "info", "plain 255 2.5")), std::string::npos) << "no format left over\n" << out;
    EXPECT_NE(out.find(LineTail("inner", "warning", "inner message ff")), std::string::npos) << out;
    EXPECT_NE(out.find(LineTail("outer", "info", "outer 1 7 2")), std::string::npos) << out;
    for (const std::string& line : CoreTest::Lines(out))
        EXPECT_TRUE(std::regex_match(line, kLineShape)) << line;
}

TEST_F(CoreLog, StdoutAndLogLinesKeepTheirOrderInTheFile)
{
    if (kBridge)
        GTEST_SKIP() << "the bridge leaves the host's stdout alone";
    CoutCapture capture;
    const std::string file = m_dir / "order.log";
    Init("OutputFile " + file + "\nExtendedFilename 0\ninit info\n");
    // Left without a flush on purpose: the log line must not overtake text still waiting in the
    // buffer of std::cout. Two separate buffers on one file would put this text after the line.
    std::cout << "held by stdout, not flushed ";
    VLOG("init", kLogInfo, "the line after it");
    std::cout << "after the line" << std::endl;
    const std::string text = ReadFile(file);
    const std::size_t before = text.find("held by stdout, not flushed ");
    const std::size_t line = text.find(LineTail("init", "info", "the line after it"));
    const std::size_t after = text.find("after the line\n");
    // These are fatal because npos is the largest value and could let EXPECT_LT pass for a text
    // that is absent.
    ASSERT_NE(before, std::string::npos) << text;
    ASSERT_NE(line, std::string::npos) << text;
    ASSERT_NE(after, std::string::npos) << text;
    EXPECT_LT(before, line) << text;
    EXPECT_LT(line, after) << text;
}

// ---- Use-counted start and stop -----------------------------------------------------------------

#if defined(VELTRIX_AAX_BRIDGE) && VELTRIX_AAX_BRIDGE

TEST_F(CoreLog, BridgeInstancesShareOneLoggerAndOneFile)
{
    CoutCapture capture;
    const std::string conf = m_dir / "log.conf";
    // With rotation every configuration moves the counter: one configuration leaves it at 0.
    CoreTest::WriteFile(conf, "OutputFile " + (m_dir / "bridge.log") + "\nLogRotate 3\ninstance info\n");

    // Only the first call configures; the calls after it raise the use count. A second
    // configuration would move the counter to 1 and the log on to bridge_1.log.
    InitBridgeLogging(conf); // description entry
    CLog* logger = CLog::GetInstance();
    const std::string file = logger->GetOutputFileName();
    VLOG("instance", kLogInfo, "description");
    InitBridgeLogging(conf); // first instance
    InitBridgeLogging(conf); // second instance
    EXPECT_EQ(CLog::GetInstance(), logger);
    EXPECT_EQ(logger->GetOutputFileName(), file);
    VLOG("instance", kLogInfo, "two instances");

    ReleaseBridgeLogging(); // one instance closes
    EXPECT_EQ(CLog::GetInstance(), logger) << "the other instances keep the logger";
    VLOG("instance", kLogInfo, "one closed");
    // Three calls of InitBridgeLogging need three releases; the last brings the count to zero and
    // closes the file before it is read.
    ReleaseBridgeLogging();
    ReleaseBridgeLogging();

    EXPECT_EQ(file, m_dir / "bridge_0.log");
    EXPECT_EQ(ReadFile(m_dir / "bridge_N.log"), "0") << "configured once";
    const std::string text = ReadFile(file);
    for (const char* message : {"description", "two instances", "one closed"})
        EXPECT_NE(text.find(LineTail("instance", "info", message)), std::string::npos) << message << "\n" << text;
    EXPECT_EQ(text.find("## OutputFile"), std::string::npos) << "stdout is not the file";
    EXPECT_FALSE(CLog::GetInstance()->IsEnabled("instance", kLogAssert)) << "released: a fresh logger";

    ReleaseBridgeLogging(); // unbalanced: harmless
    // The extra release must not take the count below zero, or this call would not be seen as the
    // first and would configure nothing.
    InitBridgeLogging(conf);
    EXPECT_TRUE(CLog::GetInstance()->IsEnabled("instance", kLogInfo)) << "the next first user configures again";
    ReleaseBridgeLogging();
}

TEST_F(CoreLog, BridgeThreadsKeepLoggingWhileInstancesComeAndGo)
{
    CoutCapture capture;
    const std::string conf = m_dir / "log.conf";
    CoreTest::WriteFile(conf, "OutputFile " + (m_dir / "live.log") + "\nExtendedFilename 0\nrt info\n");
    InitBridgeLogging(conf);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread realtime([&] {
        while (!stop.load())
        {
            VLOG("rt", kLogInfo, "block " << blocks.load());
            ++blocks;
        }
    });
    // Waits until the thread is really logging, so that the loop below runs against live
    // statements.
    while (blocks.load() < 10)
        std::this_thread::yield();
    // The first call above still holds a use, so the count moves between 1 and 2 and the logger
    // must survive all 50 rounds.
    for (int i = 0; i < 50; ++i)
    {
        InitBridgeLogging(conf);
        ReleaseBridgeLogging();
    }
    const int reached = blocks.load();
    while (blocks.load() < reached + 10)
        std::this_thread::yield();
    stop = true;
    // Joined before the last release, which destroys the logger the thread writes to.
    realtime.join();
    ReleaseBridgeLogging();
    const std::string text = ReadFile(m_dir / "live.log");
    // Block 0 was written before the rounds; it would be missing had one of them reopened and
    // truncated the file.
    EXPECT_NE(text.find("| block 0\n"), std::string::npos);
    for (const std::string& line : CoreTest::Lines(text))
    {
        if (line.rfind("#### ", 0) == 0)
            continue;
        EXPECT_TRUE(std::regex_match(line, kLineShape)) << line;
    }
}

#else

TEST_F(CoreLog, StartAndStopCountTheirUses)
{
    CoutCapture capture;
    CoreTest::WriteFile(m_dir / "log.conf", CoreTest::ConsoleConf("app info\n"));
    // StartLogging takes no path: it finds log.conf through the folders that Resources knows, so
    // this must come before it.
    Veltrix::Resources::GetInstance()->AddNewResourcesPath(m_dir.Str());

    StartLogging();
    CLog* logger = CLog::GetInstance();
    EXPECT_TRUE(logger->IsEnabled("app", kLogInfo));
    StartLogging();
    StopLogging();
    EXPECT_EQ(CLog::GetInstance(), logger);
    EXPECT_TRUE(logger->IsEnabled("app", kLogInfo));
    StopLogging();
    EXPECT_FALSE(CLog::GetInstance()->IsEnabled("app", kLogAssert)) << "released at zero";

    StopLogging(); // unbalanced: the count stays at zero
    // Had the stop above taken the count to -1, this start would not be the first use and would
    // configure nothing.
    StartLogging();
    EXPECT_TRUE(CLog::GetInstance()->IsEnabled("app", kLogInfo));
    StopLogging();
}

TEST_F(CoreLog, StartWithoutLogConfCountsButConfiguresNothing)
{
    CoutCapture capture;
    Veltrix::Resources::GetInstance()->SetResourcesFolder(m_dir.Str());
    StartLogging();
    EXPECT_FALSE(CLog::GetInstance()->IsEnabled("app", kLogAssert));

    // The miss was counted: a start while the count is not 0 configures nothing, even now that
    // log.conf is there.
    CoreTest::WriteFile(m_dir / "log.conf", CoreTest::ConsoleConf("app info\n"));
    StartLogging();
    EXPECT_FALSE(CLog::GetInstance()->IsEnabled("app", kLogAssert));
    StopLogging();
    StopLogging();

    StartLogging(); // count 0 again: this one configures
    EXPECT_TRUE(CLog::GetInstance()->IsEnabled("app", kLogInfo));
    StopLogging();
}

#endif

} // namespace
