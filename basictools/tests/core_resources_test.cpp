/*
 * Checks where resource files are looked for: the default folder list, the static FindFile and the
 * Resources singleton that joins them. The singleton reads the program data path when GetInstance
 * creates it, while its folder list stays empty until a call that needs it fills it. A test that
 * injects a path must therefore do so before GetInstance. The fixture releases Resources and CLog
 * around each test, and many tests read the log through a console capture to see which paths were
 * tried.
 */
#include "basictools/Resources.h"

#include "core_test_helpers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>

namespace
{

using CoreTest::CoutCapture;
using CoreTest::LineTail;
using CoreTest::TempDir;
using Veltrix::Resources;

#if defined(VELTRIX_AAX_BRIDGE) && VELTRIX_AAX_BRIDGE
// Lets the expectations follow the build: in the bridge build a missed file is logged as a
// warning, whatever the caller asked for.
constexpr bool kBridge = true;
#else
constexpr bool kBridge = false;
#endif

// Gives the tests one signature for both builds. FindFile has no warn parameter in the bridge
// build, so the argument is dropped there.
bool Find(const std::string& name, std::string& folder, bool warn, const std::string& preferred,
          const std::vector<std::string>& folders)
{
#if defined(VELTRIX_AAX_BRIDGE) && VELTRIX_AAX_BRIDGE
    (void)warn;
    return Resources::FindFile(name, folder, preferred, folders);
#else
    return Resources::FindFile(name, folder, warn, preferred, folders);
#endif
}

std::string ProcSelfExe()
{
    // One byte more than readlink may fill. The length it returns sets the end of the string, and
    // a failed call gives an empty one.
    char buffer[PATH_MAX + 1] = {};
    const ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

// Gives each test new singletons. They are released before the test as well as after it, so an
// instance created elsewhere in the process cannot leak in. TearDown runs before m_dir is
// destroyed, so the logger set up with that folder goes first.
class CoreResources : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::ReleaseInstance();
        CLog::ReleaseInstance();
    }
    void TearDown() override
    {
        Resources::ReleaseInstance();
        CLog::ReleaseInstance();
    }

    // Every "description" line on the console, captured.
    void LogDescriptionToConsole() { CoreTest::InitLoggerWith(m_dir, CoreTest::ConsoleConf("description debug\n")); }

    TempDir m_dir;
};

TEST_F(CoreResources, DefaultFoldersOfTheWindowsExample)
{
    // The order is the search order: the program's folder and its resources, the same one level
    // up, the empty entry for the current directory, a data folder beside the product folder, and
    // last the program data folders. For a program in C:\P\Q\bin the data entry is
    // C:\P\data\resources\. Entries that are not empty end in a separator, so a file name can be
    // appended directly.
    const std::vector<std::string> expected = {
        "C:\\P\\Q\\bin\\",
        "C:\\P\\Q\\bin\\resources\\",
        "C:\\P\\Q\\resources\\",
        "C:\\P\\Q\\",
        "",
        "C:\\P\\data\\resources\\",
        "C:\\ProgramData\\Veltrix\\app\\",
        "C:\\ProgramData\\Veltrix\\app\\resources\\",
    };
    EXPECT_EQ(Veltrix::DefaultResourceFolders("C:\\P\\Q\\bin\\app.exe", "C:\\ProgramData", "app",
                                              Veltrix::Platform::kWindowsPathRules),
              expected);
}

TEST_F(CoreResources, DefaultFoldersOfTheLinuxEquivalent)
{
    const std::vector<std::string> expected = {
        "/P/Q/bin/",  "/P/Q/bin/resources/", "/P/Q/resources/", "/P/Q/", "", "/P/data/resources/",
        "/usr/local/share/Veltrix/app/", "/usr/local/share/Veltrix/app/resources/",
    };
    // Without a rules argument the native ones apply, which are the POSIX rules here.
    EXPECT_EQ(Veltrix::DefaultResourceFolders("/P/Q/bin/app", "/usr/local/share", "app"), expected);
}

TEST_F(CoreResources, ConstructionAndDefaultsFollowThisProgram)
{
    CoutCapture capture;
    LogDescriptionToConsole();
    const std::string exe = ProcSelfExe();
    const std::string product = Veltrix::RemoveExtension(Veltrix::GetFileName(exe));

    // The capture and the logger must be in place by now, because creating the instance already
    // logs the program data path.
    Resources* resources = Resources::GetInstance();
    EXPECT_EQ(resources->GetProgramDataPath(), "/usr/local/share");
    EXPECT_EQ(resources->GetProductName(), product);
    // Creating the instance does not fill the list; EnsureInitialised does.
    EXPECT_TRUE(resources->GetFolderList().empty());

    resources->EnsureInitialised();
    // The second call must change nothing: a list filled twice would differ from the expected one.
    resources->EnsureInitialised();
    const std::vector<std::string> expected = Veltrix::DefaultResourceFolders(exe, "/usr/local/share", product);
    EXPECT_EQ(resources->GetFolderList(), expected);

    const std::string out = capture.Text();
    // Entries 0, 5 and 6 of the list are the binary folder, the working copy resources and the
    // product's program data folder, each logged under its own label.
    for (const std::string& tail : {
             LineTail("description", "info", "[CONF] ProgramData Path : /usr/local/share"),
             LineTail("description", "notice", "[CONF] GetDyLibFullPath filename:" + exe),
             LineTail("description", "notice", "[CONF] productname:" + product),
             LineTail("description", "notice", "[CONF] Get Current Binary Folder absolute path:" + expected[0]),
             LineTail("description", "notice", "[CONF] Get Working copy resources folder:" + expected[5]),
             LineTail("description", "notice", "[CONF] Get Program Data Product Absolute path:" + expected[6]),
         })
        EXPECT_NE(out.find(tail), std::string::npos) << "missing: " << tail << "in:\n" << out;
    EXPECT_EQ(out.find("not found"), std::string::npos) << out;
}

TEST_F(CoreResources, MissingProgramDataLogsAnErrorAndBuildsFromTheEmptyPath)
{
    CoutCapture capture;
    LogDescriptionToConsole();
    // An empty injected path stands for a missing program data folder. It has to be set before the
    // instance is created.
    Veltrix::Platform::SetKnownFolderForTesting(Veltrix::KnownFolder::ProgramData, std::string());
    Resources* resources = Resources::GetInstance();
    // It can be lifted at once because the instance keeps the path it read on creation, and other
    // tests must not see the injection.
    Veltrix::Platform::SetKnownFolderForTesting(Veltrix::KnownFolder::ProgramData, std::nullopt);

    EXPECT_EQ(resources->GetProgramDataPath(), "");
    resources->EnsureInitialised();
    // With an empty base the entry starts at the root, "/Veltrix/" and the product name. The list
    // keeps its usual positions, so this is still entry 6.
    EXPECT_EQ(resources->GetFolderList().at(6), "/Veltrix/" + resources->GetProductName() + "/");
    EXPECT_NE(capture.Text().find(LineTail("description", "error", "[CONF] ProgramData not found - Path : ")),
              std::string::npos)
        << capture.Text();
}

TEST_F(CoreResources, InjectedProgramDataLosesItsTrailingSeparators)
{
    Veltrix::Platform::SetKnownFolderForTesting(Veltrix::KnownFolder::ProgramData, std::string("/opt/pd///"));
    Resources* resources = Resources::GetInstance();
    Veltrix::Platform::SetKnownFolderForTesting(Veltrix::KnownFolder::ProgramData, std::nullopt);
    EXPECT_EQ(resources->GetProgramDataPath(), "/opt/pd");
}

// Lays out three folders whose overlaps reveal the search order: both.txt is in pref and one,
// first.txt is in one and two, and asset.d is a directory found only in two. The preferred folder
// is left out of m_folders, so a hit there can only come from the preferred argument.
class CoreFindFile : public CoreResources
{
protected:
    void SetUp() override
    {
        // The override replaces the base version, so the singletons are released only if it is
        // called here.
        CoreResources::SetUp();
        namespace fs = std::filesystem;
        fs::create_directories(m_dir.Path() / "pref");
        fs::create_directories(m_dir.Path() / "one");
        fs::create_directories(m_dir.Path() / "two" / "asset.d");
        CoreTest::WriteFile(m_dir / "pref/both.txt", "p");
        CoreTest::WriteFile(m_dir / "one/both.txt", "1");
        CoreTest::WriteFile(m_dir / "one/first.txt", "1");
        CoreTest::WriteFile(m_dir / "two/first.txt", "2");
        m_folders = {m_dir / "one/", m_dir / "two/"};
    }
    std::vector<std::string> m_folders;
};

TEST_F(CoreFindFile, PreferredFolderComesFirstThenTheListInOrder)
{
    CoutCapture capture;
    LogDescriptionToConsole();
    std::string folder;
    // The file is also in one/, so this result proves that the preferred folder goes first. The
    // folder comes back exactly as it was passed in, with its separator.
    ASSERT_TRUE(Find("both.txt", folder, true, m_dir / "pref/", m_folders));
    EXPECT_EQ(folder, m_dir / "pref/");
    ASSERT_TRUE(Find("first.txt", folder, true, m_dir / "pref/", m_folders));
    EXPECT_EQ(folder, m_dir / "one/");
    EXPECT_NE(capture.Text().find(LineTail("description", "info", "[CONF] File found on " + (m_dir / "pref/both.txt"))),
              std::string::npos);
    EXPECT_NE(capture.Text().find(LineTail("description", "info", "[CONF] File found on " + (m_dir / "one/first.txt"))),
              std::string::npos);
}

TEST_F(CoreFindFile, AFolderUnderTheNameCountsAsFound)
{
    std::string folder;
    // Only existence is checked, so a directory satisfies the search as well as a file does.
    ASSERT_TRUE(Find("asset.d", folder, true, "", m_folders));
    EXPECT_EQ(folder, m_dir / "two/");
}

TEST_F(CoreFindFile, AMissListsEveryTriedListPathButNotThePreferredOne)
{
    CoutCapture capture;
    LogDescriptionToConsole();
    std::string folder = "untouched";
    EXPECT_FALSE(Find("log.conf", folder, true, m_dir / "pref/", m_folders));
    EXPECT_EQ(folder, "untouched");
    // The warning lists each tried path of the list, in order and with a line break after each
    // one. The preferred folder is tried too but left out of the message.
    const std::string tried = (m_dir / "one/log.conf") + "\n" + (m_dir / "two/log.conf") + "\n";
    EXPECT_NE(capture.Text().find(LineTail("description", "warning", "[CONF] File not found on " + tried)),
              std::string::npos)
        << capture.Text();
    EXPECT_EQ(capture.Text().find("pref/log.conf"), std::string::npos);

    // Empties the capture so that the next miss is judged by its own output.
    capture.Clear();
    // With no folders at all the message ends after its fixed text. Passing false for warn lowers
    // the level to info where the build has that parameter.
    EXPECT_FALSE(Find("log.conf", folder, false, "", {}));
    const std::string quietLevel = kBridge ? "warning" : "info";
    EXPECT_NE(capture.Text().find(LineTail("description", quietLevel, "[CONF] File not found on ")), std::string::npos)
        << capture.Text();
}

TEST_F(CoreFindFile, AnAbsoluteNameIsNeverJoinedWithAFolder)
{
    CoutCapture capture;
    LogDescriptionToConsole();
    std::string folder = "untouched";
    ASSERT_TRUE(Find(m_dir / "one/first.txt", folder, true, m_dir / "pref/", m_folders));
    // An empty folder keeps the rule that folder plus name is the path to open, since the name is
    // already complete.
    EXPECT_EQ(folder, "");
    EXPECT_EQ(capture.Text().find("File found"), std::string::npos) << "an absolute hit logs nothing";

    folder = "untouched";
    // The preferred folder holds a first.txt, so joining it with the name would find a file. The
    // miss shows that no join took place. The folder is cleared here, whereas a missed relative
    // name leaves it as it was.
    EXPECT_FALSE(Find("/first.txt", folder, false, m_dir / "one/", m_folders));
    EXPECT_EQ(folder, "");
    const std::string level = kBridge ? "warning" : "info";
    EXPECT_NE(capture.Text().find(LineTail("description", level, "[CONF] File not found: /first.txt")),
              std::string::npos)
        << capture.Text();
}

TEST_F(CoreFindFile, WindowsAbsoluteFormsAreRelativeNamesHere)
{
    // "C:\x.txt" is a plain file name on this platform and is joined like any other.
    CoreTest::WriteFile(m_dir / "two/C:\\x.txt", "w");
    std::string folder;
    // Under POSIX rules only a leading slash makes a name absolute, so the drive letter and the
    // backslash are ordinary characters.
    ASSERT_TRUE(Find("C:\\x.txt", folder, true, "", m_folders));
    EXPECT_EQ(folder, m_dir / "two/");
}

TEST_F(CoreFindFile, TheEmptyEntryResolvesAgainstTheCurrentDirectory)
{
    char previous[PATH_MAX + 1] = {};
    ASSERT_NE(getcwd(previous, PATH_MAX), nullptr);
    // The current directory belongs to the whole process, so it is changed only around the search
    // and restored before the result is checked.
    ASSERT_EQ(chdir((m_dir / "two").c_str()), 0);
    std::string folder = "untouched";
    const bool found = Find("first.txt", folder, true, "", {"", m_dir / "one/"});
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_TRUE(found);
    // one/ holds the same name, so the empty folder shows that the hit came from the empty entry
    // ahead of it.
    EXPECT_EQ(folder, "");
}

TEST_F(CoreResources, AddNewResourcesPathPutsTheFolderFirstOnce)
{
    CoutCapture capture;
    LogDescriptionToConsole();
    Resources* resources = Resources::GetInstance();
    resources->AddNewResourcesPath("/D/res");
    resources->AddNewResourcesPath("/E/other/");
    // Adding a known folder moves it to the front instead of listing it twice. After the first two
    // calls the list starts with /E/other/ and /D/res/, and this call swaps them.
    resources->AddNewResourcesPath("/D/res");

    const std::vector<std::string>& folders = resources->GetFolderList();
    // The eight defaults are filled in as well, which with the two added folders makes ten.
    ASSERT_EQ(folders.size(), 10u);
    EXPECT_EQ(folders[0], "/D/res/");
    EXPECT_EQ(folders[1], "/E/other/");
    EXPECT_EQ(std::count(folders.begin(), folders.end(), std::string("/D/res/")), 1);
    // The folder added last also becomes the resources folder, with the separator it lacked.
    EXPECT_EQ(resources->ResourcesFolder(), "/D/res/");
    EXPECT_NE(capture.Text().find(LineTail("description", "info", "AddNewResourcesPath : /D/res")), std::string::npos);
}

TEST_F(CoreResources, AddingTheEmptyPathOnlyLogsAndFillsTheDefaults)
{
    CoutCapture capture;
    LogDescriptionToConsole();
    Resources* resources = Resources::GetInstance();
    resources->AddNewResourcesPath("");
    // Only the defaults are present: the empty path adds no entry in front and leaves the
    // resources folder unset.
    EXPECT_EQ(resources->GetFolderList().size(), 8u);
    EXPECT_EQ(resources->ResourcesFolder(), "");
    EXPECT_NE(capture.Text().find(LineTail("description", "info", "AddNewResourcesPath : ")), std::string::npos);
}

TEST_F(CoreResources, ResourcesFolderGetsItsSeparatorAndAnEmptyOneIsAnError)
{
    CoutCapture capture;
    LogDescriptionToConsole();
    Resources* resources = Resources::GetInstance();
    // Asking before a folder is set logs an error and returns an empty text.
    EXPECT_EQ(resources->GetResourcesFolder(), "");
    EXPECT_NE(capture.Text().find(LineTail("description", "error", "Resources Folder not yet defined")),
              std::string::npos);

    resources->SetResourcesFolder("/x/y");
    EXPECT_EQ(resources->GetResourcesFolder(), "/x/y/");
    // A separator that is already there is not doubled.
    resources->SetResourcesFolder("/x/z/");
    EXPECT_EQ(resources->GetResourcesFolder(), "/x/z/");
    EXPECT_TRUE(resources->GetFolderList().empty()) << "the list is not touched";
}

TEST_F(CoreResources, GetFilePathLooksInTheResourcesFolderThenTheList)
{
    // A name that no default folder of this machine holds.
    const std::string name = m_dir.Path().filename().string() + ".conf";
    CoreTest::WriteFile(m_dir / name, "");
    Resources* resources = Resources::GetInstance();
    std::string path;
    // With no resources folder set, only the list is searched. This call also fills it with the
    // defaults, as GetFilePath needs no earlier EnsureInitialised.
    EXPECT_FALSE(resources->GetFilePath(name, path));
    resources->SetResourcesFolder(m_dir.Str());
    ASSERT_TRUE(resources->GetFilePath(name, path));
    EXPECT_EQ(path, m_dir / name);
    // SetResourcesFolder adds no entry to the list, so the hit came from the resources folder
    // itself and the list still has its eight defaults.
    EXPECT_EQ(resources->GetFolderList().size(), 8u);
}

} // namespace
