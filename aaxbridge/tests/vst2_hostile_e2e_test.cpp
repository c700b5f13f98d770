// The VST2 build of the bridge with a plug-in module cut short (an interrupted copy): the VST2
// loader refuses it before the system loader maps it, and the instance runs without plug-in.

#include "BridgeTestSupport.h"
#include "RunProgram.h"

namespace
{

TEST(Vst2HostileInput, AModuleCutShortGivesAnInstanceWithoutPlugin)
{
    InstallTree tree(AAXBRIDGE_VST2_TESTINSTRUMENT_LIBRARY);
    const fs::path module = tree.root / "bin" / "x64" / "Sylvandor ZEPHORINS.so";
    fs::create_directories(module.parent_path());
    fs::copy_file(VST2_TEST_INSTRUMENT, module);
    fs::resize_file(module, fs::file_size(module) * 4 / 10);

    const int exitCode = RunProgram({AAX_TESTHOST_PROGRAM, "--library", tree.library.string(), "--blocks", "2"});
    EXPECT_EQ(exitCode, 0) << "-1: killed inside the loader";
    const std::string log = tree.Log();
    EXPECT_NE(log.find("| process     | notice  | Library not found - Path = " + module.string()), std::string::npos) << log;
    EXPECT_NE(log.find("WARNING !!! Plugins not enabled, coming from "), std::string::npos) << log;
}

} // namespace
