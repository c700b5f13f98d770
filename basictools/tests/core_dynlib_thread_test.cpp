/*
 * Checks DynamicLibrary and SetCurrentThreadName against what the system itself reports. The
 * library tests ask the loader, through IsInProcess, whether a library is resident, so a load or
 * unload is confirmed apart from the object's own IsLoaded. The thread test names a worker and
 * reads the name back from /proc. The library tests share one process, so each must leave kLibrary
 * unloaded or the next precondition fails.
 */
#include "basictools/DynamicLibrary.h"
#include "basictools/ThreadName.h"

#include "core_test_helpers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace
{

using CoreTest::TempDir;

// A library that this test program does not link: it is in the process only while loaded.
constexpr const char* kLibrary = "libbz2.so.1.0";

bool IsInProcess(const char* name)
{
    // RTLD_NOLOAD gives a handle only for a library already resident, but that handle still adds a
    // reference. Without the dlclose below, the question itself would keep the library in the
    // process and the unload checks would fail.
    void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

TEST(CoreDynamicLibrary, LoadsLooksUpAndUnloads)
{
    ASSERT_FALSE(IsInProcess(kLibrary)) << "precondition: not linked by the test program";
    {
        DynamicLibrary library;
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_EQ(library.Symbol("BZ2_bzlibVersion"), nullptr) << "nothing loaded";
        ASSERT_TRUE(library.Load(kLibrary)) << library.GetError();
        EXPECT_TRUE(library.IsLoaded());
        EXPECT_TRUE(library.GetError().empty());
        EXPECT_TRUE(IsInProcess(kLibrary));

        using VersionFn = const char* (*)();
        auto version = reinterpret_cast<VersionFn>(library.Symbol("BZ2_bzlibVersion"));
        ASSERT_NE(version, nullptr);
        EXPECT_NE(std::string(version()).find('.'), std::string::npos);
        EXPECT_EQ(library.Symbol("no_such_entry_point"), nullptr);
    }
    EXPECT_FALSE(IsInProcess(kLibrary)) << "the destructor unloads the library";
}

TEST(CoreDynamicLibrary, FailuresKeepTheSystemReason)
{
    TempDir dir;
    DynamicLibrary library;
    const std::string missing = dir / "missing.so";
    EXPECT_FALSE(library.Load(missing.c_str()));
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_NE(library.GetError().find(missing), std::string::npos) << library.GetError();
    EXPECT_NE(library.GetError().find("No such file or directory"), std::string::npos) << library.GetError();

    const std::string garbage = dir / "garbage.so";
    CoreTest::WriteFile(garbage, std::string(4096, 'x'));
    EXPECT_FALSE(library.Load(garbage.c_str()));
    EXPECT_EQ(library.GetError(), garbage + ": not an ELF shared object");

    EXPECT_FALSE(library.Load(""));
    EXPECT_EQ(library.GetError(), "empty library path") << "dlopen(\"\") would answer the program itself";
    EXPECT_FALSE(library.IsLoaded());

    const std::string previous = library.GetError();
    ASSERT_TRUE(library.Load(kLibrary));
    EXPECT_EQ(library.GetError(), previous) << "a successful load keeps the previous text";
}

TEST(CoreDynamicLibrary, ASecondLoadReleasesTheFirstLibrary)
{
    ASSERT_FALSE(IsInProcess(kLibrary));
    DynamicLibrary library;
    ASSERT_TRUE(library.Load(kLibrary));
    ASSERT_TRUE(library.Load("libm.so.6"));
    EXPECT_FALSE(IsInProcess(kLibrary));
    EXPECT_NE(library.Symbol("cos"), nullptr);
}

std::string ThreadNameOf(long tid)
{
    std::string name = CoreTest::ReadFile("/proc/self/task/" + std::to_string(tid) + "/comm");
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

std::string NameAThread(const std::string& name)
{
    std::string seen;
    std::thread worker([&] {
        SetCurrentThreadName(name);
        // The name is read inside the worker, because its /proc entry goes away when the thread
        // ends.
        seen = ThreadNameOf(static_cast<long>(syscall(SYS_gettid)));
    });
    // Joining first orders the worker's write to seen before the read below.
    worker.join();
    return seen;
}

TEST(CoreThreadName, NamesTheCallingThreadCutToWhatTheSystemKeeps)
{
    EXPECT_EQ(NameAThread("MIDI Output"), "MIDI Output");
    // Linux keeps 15 bytes and a terminator, so the 20 characters end after the 15th, the n of
    // name.
    EXPECT_EQ(NameAThread("a-twenty-char-name!!"), "a-twenty-char-n");
    // "é" is two bytes: a cut through it would leave half a character, so it is cut before.
    EXPECT_EQ(NameAThread("abcdefghijklmn\xC3\xA9"), "abcdefghijklmn");
    // A new thread starts with its creator's name, so an empty result shows the name was really
    // set.
    EXPECT_EQ(NameAThread(""), "");
    const std::string before = ThreadNameOf(static_cast<long>(syscall(SYS_gettid)));
    NameAThread("other thread");
    EXPECT_EQ(ThreadNameOf(static_cast<long>(syscall(SYS_gettid))), before) << "only the calling thread";
}

} // namespace
