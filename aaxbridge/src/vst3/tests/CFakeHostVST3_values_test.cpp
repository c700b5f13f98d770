// Values that are no number, coming from the instrument's editor: neither the owner (the AAX
// parameters) nor the processor may receive them.

#include "aaxbridge/src/vst3/tests/Vst3TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vst3test;

namespace
{

// Gives the first match as a pointer into block.params, so the block must outlive it. A record
// without an id reads as -1 and matches no real id.
const TI::ReportRecord* FindParam(const TI::ReportBlock& block, std::int64_t id)
{
    for (const TI::ReportRecord& param : block.params)
        if (param.integer("id", -1) == id)
            return &param;
    return nullptr;
}

TEST(FakeHostVST3Values, EditorEditsThatAreNoNumberAreRefused)
{
    Report::Clear();
    OwnerRecorder::Get().Clear();
    OwnerRecorder::Get().hasController = true;
    OwnerRecorder::Get().sampleRate = 48000.0;
    Instance instance;
    CVST3Loader& loader = instance.Loader();
    instance.Process(64);
    // Start-up and the first block may have recorded calls of their own; dropping them lets the
    // count of "set" calls below cover the edits alone.
    OwnerRecorder::Get().Clear();

    loader.beginEdit(TI::kParamBrightness);
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(loader.performEdit(TI::kParamBrightness, bad), Steinberg::kInvalidArgument);
    // 0.25 is a power of two and so exact as a double, which is why the owner's value can be
    // compared with plain equality.
    EXPECT_EQ(loader.performEdit(TI::kParamBrightness, 0.25), Steinberg::kResultOk);
    loader.endEdit(TI::kParamBrightness);
    instance.Process(64);

    int sets = 0;
    for (const OwnerCall& call : OwnerRecorder::Get().Calls())
        if (call.what == "set")
        {
            ++sets;
            EXPECT_EQ(call.value, 0.25);
        }
    EXPECT_EQ(sets, 1) << "only the number reached the owner";

    // Block 0 ran before the edits and block 1 after them, so the accepted value is looked up in
    // blocks[1]. The size assertion guards that index.
    const std::vector<TI::ReportBlock> blocks = Report::WaitForBlocks(2);
    ASSERT_EQ(blocks.size(), 2u);
    const TI::ReportRecord* brightness = FindParam(blocks[1], TI::kParamBrightness);
    ASSERT_NE(brightness, nullptr);
    EXPECT_DOUBLE_EQ(brightness->real("value"), 0.25) << "only the number reached the processor";
}

} // namespace
