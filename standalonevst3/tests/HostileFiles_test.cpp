// The preferences and state files as a damaged disk or a careless user leaves them: FIFOs, huge or
// deeply nested files, folders where copies should go, a read-only installation.

#include "standalonevst3/src/PreferencesFile.h"
#include "standalonevst3/src/PreferencesFolder.h"
#include "standalonevst3/src/StateFile.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using namespace Veltrix::Standalone;

using TestFiles::ReadAll;
using TestFiles::TempFolder;
using TestFiles::WriteAll;

// All opening tags come first, then all closing ones, so depth and element count are equal:
// Nested(2) is two elements, one inside the other.
std::string Nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

// Declarations, comments, CDATA, doctypes and quoted text add nothing to either count. A
// self-closing tag counts as an element but adds no depth, which is why the nested value has four
// elements at depth 3.
TEST(PreferencesFile, DepthAndElementsAreScannedWithoutParsing)
{
    struct Case
    {
        const char* name;
        std::string text;
        int depth;
        std::size_t elements;
    };
    const Case cases[] = {
        {"a real preferences file",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"Tempo\" val=\"120\"/>\n"
         "  <VALUE name=\"MidiDevice_1\" val=\"a &gt; b\"/>\n</PROPERTIES>\n",
         1, 3},
        {"a value holding XML", "<PROPERTIES><VALUE name=\"x\"><inner><deeper/></inner></VALUE></PROPERTIES>", 3, 4},
        {"markup inside quotes, comments and CDATA",
         "<P a=\"<b><c>\" b='/>'><!-- <x><y> --><![CDATA[<z><z>]]><!DOCTYPE q></P>", 1, 1},
        {"30,000 levels (stops past the limit)", Nested(30000), kMaxPreferencesDepth + 1, kMaxPreferencesDepth + 1},
        {"exactly the depth limit", Nested(kMaxPreferencesDepth), kMaxPreferencesDepth, kMaxPreferencesDepth},
        {"unclosed elements", "<a><b><c>", 3, 3},
        {"empty", "", 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const XmlShape shape = ScanXmlShape(c.text, kMaxPreferencesDepth, kMaxPreferencesElements);
        EXPECT_EQ(shape.depth, c.depth);
        EXPECT_EQ(shape.elements, c.elements);
    }

    // The scan stops as soon as a limit is passed, so 5000 elements are reported as one more than
    // the limit and not as 5000.
    std::string many;
    for (int k = 0; k < 5000; ++k)
        many += "<VALUE/>";
    EXPECT_EQ(ScanXmlShape(many, kMaxPreferencesDepth, kMaxPreferencesElements).elements, kMaxPreferencesElements + 1);
}

// The part of a key before its first underscore must be exactly MidiDevice, so the bare key and
// MidiDevice_x_y match but MidiDeviceX_1 does not. An empty value is kept as a name. The result is
// a set, so order doesn't matter.
TEST(PreferencesFile, EnabledMidiInputsAreTheMidiDeviceKeysValues)
{
    // Passing false makes the keys case-sensitive, so mididevice_4 stays a key of its own and
    // tests the comparison of case.
    juce::StringPairArray prefs(false);
    prefs.set("MidiDevice_1", "Keyboard A");
    prefs.set("MidiDevice_2", "Pads");
    prefs.set("MidiDevice_3", "");
    prefs.set("MidiDevice", "Bare Key");
    prefs.set("MidiDevice_x_y", "Odd Suffix");
    prefs.set("MidiDeviceX_1", "Other Stem");
    prefs.set("mididevice_4", "Other Case");
    prefs.set("AudioDeviceOutputName", "system");
    const auto names = EnabledMidiInputNames(prefs);
    EXPECT_EQ(names, (std::unordered_set<std::string>{"Keyboard A", "Pads", "", "Bare Key", "Odd Suffix"}));
}

// Each bad file breaks one rule, so the reason shows which check caught it. Type, size and shape
// are all judged before anything reaches the XML parser, where deep nesting could exhaust the
// stack.
TEST(PreferencesFile, OnlyASaneRegularFileIsHandedToTheFramework)
{
    TempFolder dir;
    const std::string good = dir.path + "/good.pref";
    WriteAll(good, "<PROPERTIES><VALUE name=\"Tempo\" val=\"98.5\"/></PROPERTIES>");
    const std::string deep = dir.path + "/deep.pref";
    WriteAll(deep, Nested(30000));
    const std::string huge = dir.path + "/huge.pref";
    // One byte over the limit, and only spaces, so nothing but the size can cause the refusal.
    WriteAll(huge, std::string(kMaxPreferencesFileBytes + 1, ' '));
    const std::string many = dir.path + "/many.pref";
    std::string keys = "<PROPERTIES>";
    // About 39 bytes per key make under 1 MB, well below the size limit, so the element count is
    // what trips.
    for (int k = 1; k <= 20000; ++k)
        keys += "<VALUE name=\"MidiDevice_" + std::to_string(k) + "\" val=\"\"/>";
    WriteAll(many, keys + "</PROPERTIES>");
    const std::string fifo = dir.path + "/fifo.pref";
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a check
    // that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::mkdir((dir.path + "/folder.pref").c_str(), 0755);
    struct Case
    {
        const char* name;
        std::string path;
        PreferencesFileState state;
        // Filled only for Unreadable; the other states explain themselves.
        const char* reason;
    };
    const Case cases[] = {
        {"regular file", good, PreferencesFileState::Readable, ""},
        {"missing", dir.path + "/missing.pref", PreferencesFileState::Missing, ""},
        {"FIFO (never blocks)", fifo, PreferencesFileState::NotAFile, ""},
        {"folder", dir.path + "/folder.pref", PreferencesFileState::NotAFile, ""},
        {"30,000 nested elements", deep, PreferencesFileState::Unreadable, "elements nested deeper than 64 levels"},
        {"over the size limit", huge, PreferencesFileState::Unreadable, "larger than 4194304 bytes"},
        {"20,000 keys", many, PreferencesFileState::Unreadable, "more than 2000 elements"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PreferencesFileCheck check = CheckPreferencesFile(c.path);
        EXPECT_EQ(check.state, c.state);
        EXPECT_EQ(check.reason, c.reason);
    }
}

// The state file moves to the first free name: the plain suffix, then .2, .3 and so on up to a
// fixed limit. The new path is returned, or an empty string with errno set when nothing was moved.
TEST(RejectedCopies, EarlierCopiesAndFoldersAreNeverReplaced)
{
    TempFolder dir;
    const std::string state = dir.path + "/lastpresetc.pref";
    for (const char* content : {"first", "second", "third"})
    {
        WriteAll(state, content);
        EXPECT_FALSE(KeepRejectedCopy(state, ".rejected").empty());
    }
    EXPECT_EQ(ReadAll(state + ".rejected"), "first");
    EXPECT_EQ(ReadAll(state + ".rejected.2"), "second");
    EXPECT_EQ(ReadAll(state + ".rejected.3"), "third");

    // A folder in the place of a copy is passed over, not a reason to lose the state.
    TempFolder other;
    const std::string blocked = other.path + "/lastpresetc.pref";
    ::mkdir((blocked + ".rejected").c_str(), 0755);
    WriteAll(blocked, "state");
    EXPECT_EQ(KeepRejectedCopy(blocked, ".rejected"), blocked + ".rejected.2");
    EXPECT_EQ(ReadAll(blocked + ".rejected.2"), "state");

    // Every name taken: nothing is moved, and the caller learns why.
    WriteAll(blocked, "kept in place");
    // Starts at 3 because the folder holds the plain name and the copy made above holds .2. The
    // limit itself is a usable number, so the loop includes it.
    for (int n = 3; n <= kMaxRejectedCopies; ++n)
        WriteAll(blocked + ".rejected." + std::to_string(n), "x");
    // Cleared so that EEXIST can only come from the call below and not from an earlier file
    // operation.
    errno = 0;
    EXPECT_EQ(KeepRejectedCopy(blocked, ".rejected"), "");
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadAll(blocked), "kept in place");

    EXPECT_EQ(KeepRejectedCopy(other.path + "/missing", ".rejected"), "");
    // errno still held EEXIST from the call before, so ENOENT shows that this call set it anew.
    EXPECT_EQ(errno, ENOENT);
}

// Copies a file only where the user's folder lacks it and returns the new paths, so a second run
// restores a deleted file but leaves an edited one alone.
TEST(PreferencesFolder, PerUserFolderStartsFromTheInstallationsFiles)
{
    TempFolder dir;
    // The folder paths end in a slash because file names are appended to them directly.
    const std::string install = dir.path + "/install/";
    const std::string user = dir.path + "/user/";
    ::mkdir(install.c_str(), 0755);
    ::mkdir(user.c_str(), 0755);
    WriteAll(install + "standalone.pref", "<PROPERTIES/>");
    WriteAll(install + "lastpresetc.pref", "state bytes");

    auto copied = CopyMissingPreferences(install, user);
    EXPECT_EQ(copied, (std::vector<std::string>{user + "standalone.pref", user + "lastpresetc.pref"}));
    EXPECT_EQ(ReadAll(user + "standalone.pref"), "<PROPERTIES/>");
    EXPECT_EQ(ReadAll(user + "lastpresetc.pref"), "state bytes");

    // Once only: the per-user files are the user's from then on.
    WriteAll(user + "standalone.pref", "<PROPERTIES><VALUE name=\"Tempo\" val=\"90\"/></PROPERTIES>");
    ::unlink((user + "lastpresetc.pref").c_str());
    ::mkfifo((install + "lastpresetc.pref.fifo").c_str(), 0600);
    copied = CopyMissingPreferences(install, user);
    // The list holds the deleted file alone, so the edited one was skipped and the FIFO with a
    // similar name was not picked up.
    EXPECT_EQ(copied, (std::vector<std::string>{user + "lastpresetc.pref"}));
    EXPECT_NE(ReadAll(user + "standalone.pref").find("90"), std::string::npos);

    // Nothing is read from a FIFO in the installation's place.
    TempFolder fifoDir;
    const std::string fifoInstall = fifoDir.path + "/";
    ::mkfifo((fifoInstall + "standalone.pref").c_str(), 0600);
    const std::string fifoUser = fifoDir.path + "/user/";
    ::mkdir(fifoUser.c_str(), 0755);
    EXPECT_TRUE(CopyMissingPreferences(fifoInstall, fifoUser).empty());
    struct stat info {};
    // lstat must fail, which shows that not even an empty file or a dangling link was left behind.
    EXPECT_NE(::lstat((fifoUser + "standalone.pref").c_str(), &info), 0);
}

} // namespace
