// Creating a plug-in from its factory, the one road of every host of the project: the processor
// asked for as IAudioProcessor first and, from factories that create their component only for
// IComponent (as the VST3 documentation has hosts ask, and as plug-ins made with DPF answer), as
// IComponent; the controller found either way; and the step that refused a plug-in named.

#include "KitInstrumentHost.h"

#include "testplugins/vst3instrument/TestReport.h"
#include "vst3hosting/PluginInstance.h"
#include "vst3hosting/ThreadEventLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kittest;
using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Veltrix::TestInstrument;

namespace {

struct Variant
{
    const char* name;
    const char* bundle;
    const char* mode; // VELTRIX_TEST_INSTRUMENT_MODE
    bool single;      // the processor is its own controller
};

const Variant kVariants[] = {
    {"Separate", TEST_INSTRUMENT_BUNDLE, "", false},
    {"SeparateComponentOnly", TEST_INSTRUMENT_BUNDLE, kModeComponentOnly, false},
    {"Single", TEST_INSTRUMENT_SINGLE_BUNDLE, "", true},
    {"SingleComponentOnly", TEST_INSTRUMENT_SINGLE_BUNDLE, kModeComponentOnly, true},
};

class PluginInstanceTest : public ::testing::TestWithParam<Variant>
{
protected:
    void SetUp () override { setenv (kModeEnvironmentVariable, GetParam ().mode, 1); }
    void TearDown () override
    {
        unsetenv (kModeEnvironmentVariable);
        unsetenv (kFailEnvironmentVariable);
    }
};

bool sameObject (FUnknown* a, FUnknown* b)
{
    FUnknownPtr<FUnknown> x (a), y (b);
    return x && y && x.get () == y.get ();
}

} // namespace

TEST_P (PluginInstanceTest, CreatesProcessorComponentAndController)
{
    PluginModule module;
    ASSERT_TRUE (module.load (GetParam ().bundle)) << module.getError ();
    BaseWrapper::SVST3Config config;
    std::string refusal;
    ASSERT_TRUE (createPluginInstance (module.getFactory (), config, &refusal)) << refusal;
    ASSERT_NE (config.processor, nullptr);
    FUnknownPtr<IComponent> component (config.processor);
    EXPECT_TRUE (component) << "the processor is the component";
    ASSERT_NE (config.controller, nullptr);
    EXPECT_EQ (sameObject (config.processor, config.controller), GetParam ().single);

    // The mode is real: asked for IAudioProcessor directly, such a factory gives nothing.
    void* direct = nullptr;
    const tresult asked = module.getFactory ()->createInstance (config.vst3ComponentID.toTUID (), IAudioProcessor::iid, &direct);
    if (std::string (GetParam ().mode) == kModeComponentOnly)
        EXPECT_EQ (direct, nullptr);
    else if (asked == kResultOk && direct != nullptr)
        static_cast<IAudioProcessor*> (direct)->release ();
    config.controller->release ();
    config.processor->release ();
}

// The whole road of the kit: the plug-in created that way initialises, sets up and sounds.
TEST_P (PluginInstanceTest, ThePluginSoundsThroughTheKit)
{
    ThreadEventLoop loop;
    KitInstrumentHost kit;
    ASSERT_TRUE (kit.open (GetParam ().bundle, 48000.f, 256)) << kit.error;
    std::vector<float> left (256), right (256);
    float* outs[2] = {left.data (), right.data ()};
    const MidiAt noteOn = {0, {0x90, 69, 127}};
    kit.render (outs, 256, &noteOn, 1);
    float peak = 0.f;
    for (float sample : left)
        peak = std::max (peak, std::fabs (sample));
    EXPECT_GT (peak, 0.f);
    kit.close ();
}

INSTANTIATE_TEST_SUITE_P (Variants, PluginInstanceTest, ::testing::ValuesIn (kVariants),
                          [] (const ::testing::TestParamInfo<Variant>& info) { return info.param.name; });

TEST (PluginInstanceRefusal, NamesTheStepThatRefused)
{
    const struct
    {
        const char* failSwitch; // VELTRIX_TEST_INSTRUMENT_FAIL
        const char* mode;
        std::string refusal;
    } cases[] = {
        {"no-audio-class", "", "no class of category \"Audio Module Class\""},
        {"create", "", "neither for IAudioProcessor nor for IComponent"},
        {"create", kModeComponentOnly, "neither for IAudioProcessor nor for IComponent"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.failSwitch) + " " + c.mode);
        setenv (kFailEnvironmentVariable, c.failSwitch, 1);
        setenv (kModeEnvironmentVariable, c.mode, 1);
        PluginModule module;
        ASSERT_TRUE (module.load (TEST_INSTRUMENT_BUNDLE)) << module.getError ();
        BaseWrapper::SVST3Config config;
        std::string refusal;
        EXPECT_FALSE (createPluginInstance (module.getFactory (), config, &refusal));
        EXPECT_NE (refusal.find (c.refusal), std::string::npos) << refusal;
        EXPECT_EQ (config.processor, nullptr);
        EXPECT_EQ (config.controller, nullptr);
    }
    unsetenv (kFailEnvironmentVariable);
    unsetenv (kModeEnvironmentVariable);

    BaseWrapper::SVST3Config config;
    std::string refusal;
    EXPECT_FALSE (createPluginInstance (nullptr, config, &refusal));
    EXPECT_EQ (refusal, "no plug-in factory");
}
