/*
 * Checks the path text functions under Windows and POSIX rules, then the calls that ask the
 * running system for its module path and known folders. The text functions take their rules as an
 * argument, so Windows paths can be checked on Linux through the same CheckTable. The system tests
 * compare against answers obtained another way, such as /proc/self/exe or dladdr. Injected folders
 * and environment variables are shared by the whole process, so the tests that change them undo it
 * before they end.
 */
#include "basictools/PathHelpers.h"

#include "core_test_helpers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <cmath>

namespace
{

using Veltrix::Platform::kPosixPathRules;
using Veltrix::Platform::kWindowsPathRules;
using Veltrix::Platform::PathRules;

struct PathCase
{
    const char* input;
    const char* expected;
};

// Runs one function over a table of inputs. Default arguments do not apply through a function
// pointer, so the rules are passed explicitly in each call.
void CheckTable(const char* what, std::string (*fn)(const std::string&, const PathRules&), const PathRules& rules,
                std::initializer_list<PathCase> cases)
{
    for (const PathCase& c : cases)
        EXPECT_EQ(fn(c.input, rules), c.expected) << what << "(" << c.input << ")";
}

TEST(CorePathHelpers, WindowsRulesGiveTheDocumentedAnswers)
{
    // Both kinds of slash are removed in any mix, and a path made only of separators becomes
    // empty.
    CheckTable("TrimTrailingSeparators", &Veltrix::TrimTrailingSeparators, kWindowsPathRules,
               {{"C:\\a\\b\\", "C:\\a\\b"}, {"C:\\a/\\/", "C:\\a"}, {"\\/\\", ""}, {"", ""}, {"abc", "abc"}});
    // Trailing separators are dropped before the last part is cut off, so "C:\a\b\" gives "C:\a"
    // and not "C:\a\b". Forward slashes come back as backslashes, and a name without a separator
    // has an empty parent.
    CheckTable("GetParentFolder", &Veltrix::GetParentFolder, kWindowsPathRules,
               {{"C:\\a\\b\\prog.exe", "C:\\a\\b"},
                {"C:\\a\\b\\", "C:\\a"},
                {"C:\\a", "C:"},
                {"C:/a/b/", "C:\\a"},
                {"abc", ""}});
    // Unlike GetParentFolder, this splits at backslashes only, so "a/b" stays whole. It does not
    // trim first either: a trailing separator leaves an empty name.
    CheckTable("GetFileName", &Veltrix::GetFileName, kWindowsPathRules,
               {{"C:\\P\\Q\\bin\\app.exe", "app.exe"}, {"a/b", "a/b"}, {"name", "name"}, {"C:\\dir\\", ""}});
    // Only the last dot counts, and only behind the last separator, so "C:\a.b\c" is left as it
    // is.
    CheckTable("RemoveExtension", &Veltrix::RemoveExtension, kWindowsPathRules,
               {{"app.exe", "app"}, {"C:\\a.b\\c", "C:\\a.b\\c"}, {"x.tar.gz", "x.tar"}, {"noext", "noext"}});
    // The dot is part of the result. A path without an extension comes back whole rather than
    // empty, so callers cannot test for emptiness to detect that case.
    CheckTable("GetExtension", &Veltrix::GetExtension, kWindowsPathRules,
               {{"x.vstr", ".vstr"}, {"a\\b", "a\\b"}, {"C:\\a.b\\c", "C:\\a.b\\c"}, {"name.", "."}});
}

TEST(CorePathHelpers, NativeRulesAreThePosixForms)
{
    // The addresses are compared, so NativePathRules has to return the shared object itself and
    // not an equal copy.
    EXPECT_EQ(&Veltrix::Platform::NativePathRules(), &kPosixPathRules);
    CheckTable("TrimTrailingSeparators", &Veltrix::TrimTrailingSeparators, kPosixPathRules,
               {{"/a/b//", "/a/b"}, {"///", ""}, {"a\\", "a\\"}});
    // The parent of "/a" is empty, not "/". Code that appends its own separator to the parent
    // therefore still arrives at the root.
    CheckTable("GetParentFolder", &Veltrix::GetParentFolder, kPosixPathRules,
               {{"/a/b/prog", "/a/b"}, {"/a/b/", "/a"}, {"/a", ""}, {"abc", ""}, {"a\\b/c", "a\\b"}});
    CheckTable("GetFileName", &Veltrix::GetFileName, kPosixPathRules,
               {{"/P/Q/bin/app", "app"}, {"a\\b", "a\\b"}, {"/dir/", ""}});
    CheckTable("RemoveExtension", &Veltrix::RemoveExtension, kPosixPathRules,
               {{"libbridge.so", "libbridge"}, {"/a.b/c", "/a.b/c"}, {"a\\b.c", "a\\b"}});
    CheckTable("GetExtension", &Veltrix::GetExtension, kPosixPathRules,
               {{"x.vstr", ".vstr"}, {"/a.b/c", "/a.b/c"}, {"a/b", "a/b"}});
}

TEST(CorePathHelpers, AbsoluteNameRules)
{
    struct AbsCase
    {
        const char* name;
        bool windows;
        bool posix;
    };
    // Under Windows rules a leading backslash or a drive letter with its colon is enough, even
    // "d:" alone, but a leading forward slash is not. Under POSIX rules only the forward slash
    // counts. An empty name is relative under both.
    const AbsCase cases[] = {
        {"C:\\x.txt", true, false},   {"\\\\server\\share\\x", true, false}, {"\\x", true, false},
        {"/x.txt", false, true},      {"x.txt", false, false},               {"", false, false},
        {"d:", true, false},          {"sub/x", false, false},
    };
    for (const AbsCase& c : cases)
    {
        EXPECT_EQ(kWindowsPathRules.IsAbsolute(c.name), c.windows) << c.name;
        EXPECT_EQ(kPosixPathRules.IsAbsolute(c.name), c.posix) << c.name;
    }
}

TEST(CorePathHelpers, DriveLetterIsUpperCasedOnlyUnderWindowsRules)
{
    std::string path = "c:\\dir\\x";
    Veltrix::UpperCaseDriveLetter(path, kWindowsPathRules);
    EXPECT_EQ(path, "C:\\dir\\x");
    path = "c:/dir";
    Veltrix::UpperCaseDriveLetter(path, kWindowsPathRules);
    EXPECT_EQ(path, "C:/dir");
    // A drive with nothing after the colon is left unchanged, although IsAbsolute accepts that
    // form.
    path = "c:";
    Veltrix::UpperCaseDriveLetter(path, kWindowsPathRules);
    EXPECT_EQ(path, "c:");
    path = "c:\\dir";
    Veltrix::UpperCaseDriveLetter(path, kPosixPathRules);
    EXPECT_EQ(path, "c:\\dir");
}

std::string ProcSelfExe()
{
    char buffer[PATH_MAX + 1] = {};
    // readlink adds no terminator, so the string is built from the returned length. A failure
    // returns -1 and ends as an empty string.
    const ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

TEST(CorePathHelpers, ModulePathInTheProgramIsTheProgramFile)
{
    const std::string exe = ProcSelfExe();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(Veltrix::GetDyLibFullPath(), exe);
}

TEST(CorePathHelpers, ModuleOfAnAddressInASharedLibraryIsThatLibrary)
{
    // The address of a function of libm lies in libm, not in the program.
    void* libm = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(libm, nullptr);
    const void* cosAddress = dlsym(libm, "cos");
    ASSERT_NE(cosAddress, nullptr);

    int error = 0;
    // Looked up by address alone; error is an output and must still be 0 after a successful
    // lookup.
    const Veltrix::Platform::ModuleRef module = Veltrix::Platform::ModuleOfAddress(cosAddress, error);
    EXPECT_EQ(error, 0);
    ASSERT_NE(module, nullptr);
    std::string path;
    ASSERT_TRUE(Veltrix::Platform::ModuleFileName(module, path, error));
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("libm"), std::string::npos) << path;

    // dladdr reports the name the library was loaded under, which may be a symbolic link.
    // Resolving it with realpath means that ModuleFileName has to return the real file.
    char real[PATH_MAX + 1] = {};
    Dl_info info{};
    ASSERT_NE(dladdr(cosAddress, &info), 0);
    ASSERT_NE(realpath(info.dli_fname, real), nullptr);
    EXPECT_EQ(path, real);
    // Closed only at the end, because the lookups above need the library to be loaded.
    dlclose(libm);
}

TEST(CorePathHelpers, KnownFolders)
{
    using Veltrix::KnownFolder;
    std::string programData;
    ASSERT_TRUE(Veltrix::GetKnownFolderPath(KnownFolder::ProgramData, programData));
    EXPECT_EQ(programData, "/usr/local/share");

    // An injected value replaces the system's answer for this folder until it is taken back.
    Veltrix::Platform::SetKnownFolderForTesting(KnownFolder::Desktop, std::string("/tmp/injected-desktop"));
    std::string desktop;
    EXPECT_TRUE(Veltrix::GetKnownFolderPath(KnownFolder::Desktop, desktop));
    EXPECT_EQ(desktop, "/tmp/injected-desktop");

    // An empty injected string stands for a folder that cannot be found. The call then fails and
    // leaves the output string as it was.
    Veltrix::Platform::SetKnownFolderForTesting(KnownFolder::Desktop, std::string());
    std::string untouched = "kept";
    EXPECT_FALSE(Veltrix::GetKnownFolderPath(KnownFolder::Desktop, untouched));
    EXPECT_EQ(untouched, "kept");

    // Takes the injection back. Otherwise later queries for the desktop in this process would
    // still fail.
    Veltrix::Platform::SetKnownFolderForTesting(KnownFolder::Desktop, std::nullopt);
}

// Restores one environment variable when it goes.
class EnvGuard
{
public:
    // Only the pointer to the name is kept, so the name must outlive the guard; string literals
    // do. The value is copied, since setenv may invalidate what getenv returned.
    explicit EnvGuard(const char* name) : m_name(name)
    {
        if (const char* value = std::getenv(name))
            m_value = value;
    }
    ~EnvGuard()
    {
        if (m_value)
            setenv(m_name, m_value->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    // Empty means the variable was unset, which differs from being set to an empty text; the
    // destructor restores each state in its own way.
    std::optional<std::string> m_value;
};

TEST(CorePathHelpers, DesktopIsTheXdgFolderElseHomeDesktop)
{
    using Veltrix::KnownFolder;
    // Every input comes from here: the user's own HOME and config folder are never read.
    EnvGuard xdg("XDG_DESKTOP_DIR");
    EnvGuard home("HOME");
    EnvGuard config("XDG_CONFIG_HOME");
    CoreTest::TempDir dir;
    const std::string userDirs = dir / "user-dirs.dirs";

    struct DesktopCase
    {
        const char* name;
        const char* userDirsText; // null: no user-dirs file
        const char* xdgVariable;  // null: unset
        const char* homeValue;    // null: unset
        const char* expected;     // null: no desktop folder
    };
    // The order of preference is the user-dirs entry, then the XDG_DESKTOP_DIR variable, then
    // $HOME/Desktop. The first row sets all of these and expects the entry to win. A relative
    // value such as "desk" is passed over, a trailing separator is trimmed, and an entry starting
    // with $HOME yields no folder when HOME is unset.
    const DesktopCase cases[] = {
        {"user-dirs, home-relative", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",
         "/srv/desk", "/home/someone", "/home/someone/Schreibtisch"},
        {"user-dirs, absolute", "XDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_DESKTOP_DIR=\"/data/desk/\"\n", nullptr,
         "/home/someone", "/data/desk"},
        {"user-dirs, last entry wins", "XDG_DESKTOP_DIR=\"/first\"\nXDG_DESKTOP_DIR=\"/second\"\n", nullptr,
         "/home/someone", "/second"},
        {"user-dirs, absolute without HOME", "XDG_DESKTOP_DIR=\"/data/desk\"\n", nullptr, nullptr, "/data/desk"},
        {"user-dirs, no folder value", "XDG_DESKTOP_DIR=\"desk\"\n#XDG_DESKTOP_DIR=\"/commented\"\n", nullptr,
         "/home/someone", "/home/someone/Desktop"},
        {"variable", nullptr, "/srv/desk", "/home/someone", "/srv/desk"},
        {"user-dirs without the entry", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/srv/desk", "/home/someone", "/srv/desk"},
        {"home", nullptr, nullptr, "/home/someone", "/home/someone/Desktop"},
        {"nothing", nullptr, nullptr, nullptr, nullptr},
        {"home-relative entry without HOME", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", nullptr, nullptr, nullptr},
    };
    for (const DesktopCase& c : cases)
    {
        // The previous case may have left its file behind, and a null text must mean that no file
        // exists. Removing a missing file is not an error.
        std::filesystem::remove(userDirs);
        if (c.userDirsText != nullptr)
            CoreTest::WriteFile(userDirs, c.userDirsText);
        setenv("XDG_CONFIG_HOME", dir.Str().c_str(), 1);
        if (c.xdgVariable != nullptr)
            setenv("XDG_DESKTOP_DIR", c.xdgVariable, 1);
        else
            unsetenv("XDG_DESKTOP_DIR");
        if (c.homeValue != nullptr)
            setenv("HOME", c.homeValue, 1);
        else
            unsetenv("HOME");

        // The marker text shows that a failed lookup does not touch the output.
        std::string desktop = "kept";
        const bool found = Veltrix::GetKnownFolderPath(KnownFolder::Desktop, desktop);
        EXPECT_EQ(found, c.expected != nullptr) << c.name;
        EXPECT_EQ(desktop, c.expected != nullptr ? c.expected : "kept") << c.name;
    }

    // Without XDG_CONFIG_HOME the file is looked for in $HOME/.config.
    unsetenv("XDG_CONFIG_HOME");
    // With the variable gone the answer can come only from the file or from $HOME/Desktop, and
    // "Bureau" tells the two apart.
    unsetenv("XDG_DESKTOP_DIR");
    setenv("HOME", dir.Str().c_str(), 1);
    std::filesystem::create_directories(dir.Path() / ".config");
    CoreTest::WriteFile(dir / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    std::string desktop;
    ASSERT_TRUE(Veltrix::GetKnownFolderPath(KnownFolder::Desktop, desktop));
    EXPECT_EQ(desktop, dir / "Bureau");
}

} // namespace
