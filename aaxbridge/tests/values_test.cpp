// Parameter values that are no number, from the plug-in and from the host: never stored, never
// saved into a controls chunk that the next session could not restore.

#include "BridgeTestSupport.h"
#include "ControlsChunk.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{

// The normalized values of a saved controls chunk, by id.
std::map<std::string, double> ControlsValues(const std::string& chunk)
{
    std::map<std::string, double> values;
    for (const bridgetest::ControlsEntry& entry : bridgetest::ReadControls(chunk))
        values[entry.id] = entry.value;
    return values;
}

TEST(BridgeValues, HostUpdatesThatAreNoNumberKeepTheCurrentValue)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    tree.InstallInResources(tree.Plugin("param=Gain|0.5|a\n"));
    auto host = tree.Load();
    AAXTestInstance instance(*host);
    instance.DrainDataModel();
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        EXPECT_EQ(instance.HostSetParameter("0", bad), AAX_ERROR_INVALID_ARGUMENT);
        instance.DrainDataModel();
        EXPECT_DOUBLE_EQ(instance.ParameterValue("0"), 0.5);
    }
    // Nothing was forwarded to the plug-in either; a number still is.
    EXPECT_EQ(tree.Journal().find("SetParameterValue 0"), std::string::npos) << tree.Journal();
    EXPECT_EQ(tree.Journal().find("AddInputChange 0"), std::string::npos);
    EXPECT_EQ(instance.HostSetParameter("0", 0.25), AAX_SUCCESS);
    instance.DrainDataModel();
    EXPECT_NE(tree.Journal().find("SetParameterValue 0 0.25"), std::string::npos) << tree.Journal();
    // The plug-in's own edits reach the bridge through SetParameterNormalizedValue.
    EXPECT_EQ(instance.OnDataModel([&] {
        return instance.Parameters()->SetParameterNormalizedValue("0", std::numeric_limits<double>::quiet_NaN());
    }), AAX_ERROR_INVALID_ARGUMENT);
    instance.DrainDataModel();
    EXPECT_DOUBLE_EQ(instance.ParameterValue("0"), 0.25);
    EXPECT_NE(tree.Log().find("AAXBridge_Parameters::SetParameterNormalizedValue refused value nan for parameter 0"),
              std::string::npos) << tree.Log();
}

TEST(BridgeValues, APluginValueThatIsNoNumberNeverReachesTheControlsChunk)
{
    InstallTree tree(AAXBRIDGE_TESTFAKE_LIBRARY);
    tree.InstallInResources(tree.Plugin("param=Gain|nan|a\nparam=Tone|0.75|a\n"));
    fs::create_directories(tree.root / "A");
    const std::string program = AAX_TESTHOST_PROGRAM;
    const std::string lib = "--library '" + tree.library.string() + "' --roots '' ";
    ASSERT_EQ(std::system((program + " " + lib + "--blocks 1 --save '" + (tree.root / "A").string() + "'").c_str()), 0);
    const auto values = ControlsValues(ReadText(tree.root / "A" / "elck.chunk"));
    ASSERT_EQ(values.count("0"), 1u);
    EXPECT_TRUE(std::isfinite(values.at("0")));
    EXPECT_DOUBLE_EQ(values.at("1"), 0.75);
    EXPECT_EQ(std::system((program + " " + lib + "--blocks 1 --restore '" + (tree.root / "A").string() + "'").c_str()), 0)
        << "the saved chunks restore";
}

} // namespace
