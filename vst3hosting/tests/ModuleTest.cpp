// Loading VST3 modules on Linux: bundle and flat file, the failure texts, the module's entry and
// exit calls around its life, and a side channel found by dynamic_cast across the boundary.

#include "ProbeSideChannel.h"

#include "vst3hosting/PluginModule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Gives each test its own temporary directory and tells the probe module through the environment
// where to log. The tests then check the order of the module's calls by comparing the whole log
// text.
class ModuleTest : public ::testing::Test
{
protected:
    void SetUp () override
    {
        char tmpl[] = "/tmp/kit_module_XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs a writable array, and the path
        // may be copied only afterwards.
        ASSERT_NE (mkdtemp (tmpl), nullptr);
        mDir = tmpl;
        mLog = mDir + "/probe.log";
        setenv ("KIT_PROBE_LOG", mLog.c_str (), 1);
        // A value left in the caller's environment would make the loads of the other tests fail.
        unsetenv ("KIT_PROBE_ENTRY_FAIL");
    }
    void TearDown () override
    {
        unsetenv ("KIT_PROBE_LOG");
        unsetenv ("KIT_PROBE_ENTRY_FAIL");
        std::remove (mLog.c_str ());
        // rmdir removes only an empty directory, so the files go first. Removing a file that a
        // test never made just fails without effect.
        std::remove ((mDir + "/notelf.so").c_str ());
        rmdir (mDir.c_str ());
    }
    std::string log () const
    {
        // If the log does not exist, the stream yields nothing and the result is an empty string.
        std::ifstream in (mLog);
        std::stringstream s;
        s << in.rdbuf ();
        return s.str ();
    }
    std::string mDir;
    std::string mLog;
};

} // namespace

TEST_F (ModuleTest, BundleAndFlatFileLoadAndExitBeforeUnload)
{
    for (const char* path : {KIT_PROBE_BUNDLE, KIT_PROBE_FILE})
    {
        // Each pass starts without the log of the pass before, so the comparison covers one path
        // only.
        std::remove (mLog.c_str ());
        {
            // The inner scope destroys the module before the log is read; the exit and unload
            // lines would be absent otherwise.
            PluginModule module;
            ASSERT_TRUE (module.load (path)) << module.getError ();
            ASSERT_NE (module.getFactory (), nullptr);
            PFactoryInfo info;
            ASSERT_EQ (module.getFactory ()->getFactoryInfo (&info), kResultOk);
            EXPECT_STREQ (info.vendor, "Kit Probe");
        }
        // The factory goes before ModuleExit, and ModuleExit before the library is unloaded.
        EXPECT_EQ (log (), "entry\nfactory\nfactory-release\nexit\nunload\n") << path;
    }
}

TEST_F (ModuleTest, BundleResolvesToItsSharedObject)
{
    EXPECT_EQ (PluginModule::resolveBinaryPath (KIT_PROBE_BUNDLE),
               std::string (KIT_PROBE_BUNDLE) + "/Contents/x86_64-linux/KitProbe.so");
    // A trailing slash on the bundle path must not change the result.
    EXPECT_EQ (PluginModule::resolveBinaryPath (std::string (KIT_PROBE_BUNDLE) + "/"),
               std::string (KIT_PROBE_BUNDLE) + "/Contents/x86_64-linux/KitProbe.so");
    EXPECT_EQ (PluginModule::resolveBinaryPath (KIT_PROBE_FILE), std::string (KIT_PROBE_FILE));
}

TEST_F (ModuleTest, FailuresGiveClearTexts)
{
    {
        // The stream's scope ends before the loads, so the text is flushed to disk by then.
        std::ofstream out (mDir + "/notelf.so");
        out << "this is text, not a shared object\n";
    }
    struct Case
    {
        std::string path;
        std::string expectedStart;
        std::string expectedPart;
    };
    const std::string missing = mDir + "/missing.vst3";
    // The last case is a directory that exists but has no bundle contents, so it fails on the
    // binary expected inside.
    const Case cases[] = {
        {missing, "Library not loaded - Path = " + missing + " ERROR ", "No such file or directory"},
        {mDir + "/notelf.so", "Library not loaded - Path = " + mDir + "/notelf.so ERROR ", "not an ELF shared object"},
        {KIT_NOFACTORY_FILE, "Function not loaded - funname = GetPluginFactory ERROR ", "GetPluginFactory"},
        {"", "Library not loaded - Path =  ERROR ", "empty module path"},
        {mDir, "Library not loaded - Path = " + mDir + " ERROR ", "No such file or directory"},
    };
    for (const Case& c : cases)
    {
        PluginModule module;
        EXPECT_FALSE (module.load (c.path)) << c.path;
        EXPECT_FALSE (module.isLoaded ());
        EXPECT_EQ (module.getFactory (), nullptr);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the error begins with the expected text.
        EXPECT_EQ (module.getError ().rfind (c.expectedStart, 0), 0u) << module.getError ();
        EXPECT_NE (module.getError ().find (c.expectedPart), std::string::npos) << module.getError ();
    }
}

TEST_F (ModuleTest, RefusedModuleEntryUnloadsWithoutExit)
{
    // Must be set before load, because the module's entry runs inside it.
    setenv ("KIT_PROBE_ENTRY_FAIL", "1", 1);
    PluginModule module;
    EXPECT_FALSE (module.load (KIT_PROBE_FILE));
    EXPECT_NE (module.getError ().find ("ModuleEntry failed"), std::string::npos);
    // The module object is still alive here, so the unload line proves that load itself dropped
    // the library. No exit line may follow an entry that failed.
    EXPECT_EQ (log (), "entry\nunload\n");
}

TEST_F (ModuleTest, SideChannelIsFoundByDynamicCastAcrossTheModuleBoundary)
{
    PluginModule module;
    ASSERT_TRUE (module.load (KIT_PROBE_BUNDLE)) << module.getError ();
    PClassInfo info;
    ASSERT_EQ (module.getFactory ()->getClassInfo (0, &info), kResultOk);
    FUnknown* object = nullptr;
    ASSERT_EQ (module.getFactory ()->createInstance (info.cid, IPluginBase::iid, reinterpret_cast<void**> (&object)),
               kResultOk);
    // The object was asked for by the IPluginBase id, so this cast names the interface the pointer
    // already has.
    auto* base = static_cast<IPluginBase*> (object);
    auto* side = dynamic_cast<ProbeSideChannel*> (base);
    ASSERT_NE (side, nullptr);
    EXPECT_EQ (side->answer (), 42);
    // Gives back the one reference from createInstance; dynamic_cast added none. It must happen
    // while the module is still loaded.
    base->release ();
}
