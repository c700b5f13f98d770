#include "CaseChecker.h"

#include "tests/UiTestSupport.h"

#include "basictools/Exception.h"

#include <gtest/gtest.h>

#include <map>

using namespace Veltrix::JuceVeltrixLib;

namespace
{
namespace fs = std::filesystem;

// A listing of a file system that ignores case, as the checker meets it on the platforms where
// the UI descriptions are written: folder -> stored names, in listing order.
CaseChecker::FolderLister ListingOf(std::map<fs::path, std::vector<fs::path>> folders)
{
    return [folders = std::move(folders)](const fs::path& folder) {
        const auto found = folders.find(folder);
        return found == folders.end() ? std::vector<fs::path>() : found->second;
    };
}

std::string ThrownText(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    return "(nothing thrown)";
}
} // namespace

TEST(CaseChecker, DisabledExaminesNothing)
{
    CaseChecker checker;
    EXPECT_FALSE(checker.IsEnabled());
    EXPECT_NO_THROW(checker.Check("/no/such/Path/at/all.png"));
}

TEST(CaseChecker, EnabledWalksEachTextOnce)
{
    UiTest::TempDir dir;
    UiTest::WriteFileIn(dir, "Images/knob.png", "x");
    CaseChecker checker;
    checker.SetEnabled(true);

    const std::string path = dir / "Images/knob.png";
    EXPECT_NO_THROW(checker.Check(path));
    // The text passed: it is not walked again, even though the file is gone now.
    fs::remove(path);
    EXPECT_NO_THROW(checker.Check(path));
    // Another text for the same file is walked (and now fails: the file does not exist).
    EXPECT_THROW(checker.Check(dir / "Images/../Images/knob.png"), fs::filesystem_error);
    // After ClearCache the first text is walked again.
    checker.ClearCache();
    EXPECT_THROW(checker.Check(path), fs::filesystem_error);
}

TEST(CaseChecker, TheExactNamePassesBesideAnotherCase)
{
    UiTest::TempDir dir;
    UiTest::WriteFileIn(dir, "Knob.png", "upper");
    UiTest::WriteFileIn(dir, "knob.png", "lower");
    CaseChecker checker;
    checker.SetEnabled(true);
    EXPECT_NO_THROW(checker.Check(dir / "knob.png"));
    EXPECT_NO_THROW(checker.Check(dir / "Knob.png"));

    // The same, whatever order the folder lists its names in.
    const auto listing = ListingOf({{"/", {"res"}}, {"/res", {"Knob.png", "knob.png"}}});
    EXPECT_NO_THROW(CaseChecker::WalkPathCase("/res/knob.png", listing));
    EXPECT_NO_THROW(CaseChecker::WalkPathCase("/res/Knob.png", listing));
}

TEST(CaseChecker, WrongCaseAndMissingComponentsThrow)
{
    const auto listing = ListingOf({{"/", {"res"}}, {"/res", {"Images", "fonts"}}, {"/res/Images", {"knob.png"}}});

    UiTest::LogCapture log;
    const std::string wrongCase = ThrownText([&] { CaseChecker::WalkPathCase("/res/images/knob.png", listing); });
    const std::string message = "Path /res/images doesn't have the right case: expected Images";
    EXPECT_EQ(wrongCase, message + "(juceveltrixlib/src/CaseChecker:54)");
    EXPECT_EQ(log.Count("error", message), 1u) << log.Text();

    const std::string missing = ThrownText([&] { CaseChecker::WalkPathCase("/res/Images/dial.png", listing); });
    EXPECT_EQ(missing, "Internal error: path doesn't exist: /res/Images/dial.png(juceveltrixlib/src/CaseChecker:47)");
    EXPECT_NO_THROW(CaseChecker::WalkPathCase("/res/Images/knob.png", listing));

    // A real path that does not exist fails already in canonical().
    CaseChecker checker;
    checker.SetEnabled(true);
    EXPECT_THROW(checker.Check("/no/such/folder/x.png"), fs::filesystem_error);
}
