// The VST2 fake host with real VST2 instruments that no one here wrote: Debian's Kars and
// Nekobi (dpf-plugins-vst, one output each, entry "main" only) and ZynAddSubFX
// (zynaddsubfx-vst, two outputs, opens an OSC port).

#include "vst2/CFakeHostVST2.h"
#include "vst2/tests/Vst2TestSupport.h"
#include "aaxbridge/tests/TemporaryHome.h"
#include "testsupport/MissingPrerequisite.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace
{

struct DebianInstrument
{
    const char* path;
    const char* expectedVendor;  // lower case, as the bridge's identity check compares
    std::uint32_t expectedUniqueID;
    std::int32_t outputs;
};

const DebianInstrument kInstruments[] = {
    {"/usr/lib/vst/Kars-vst.so", "falktx", 0x444b7273u, 1},
    {"/usr/lib/vst/Nekobi-vst.so", "sean bolton, falktx", 0x444e656bu, 1},
    {"/usr/lib/vst/ZynAddSubFX.so", "zynaddsubfx team", 0x5a415346u, 2},
};

// The bridge's identity check: the vendor in lower case equals the expected text, and the
// unique id is 0 or the expected one.
bool PassesIdentityCheck(IFakeHost& host, const DebianInstrument& instrument)
{
    std::string vendor = host.GetVendor();
    for (char& c : vendor)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::uint32_t id = static_cast<std::uint32_t>(host.GetUniqueID());
    return vendor == instrument.expectedVendor && (id == 0 || id == instrument.expectedUniqueID);
}

class CFakeHostVST2Debian : public ::testing::TestWithParam<DebianInstrument>
{
protected:
    // ZynAddSubFX writes its bank cache into the home folder: keep it in a folder of ours.
    static void SetUpTestSuite() { s_home.Enter("/tmp/vst2homeXXXXXX"); }
    static void TearDownTestSuite() { s_home.Leave(); }

    void SetUp() override
    {
        struct stat st{};
        if (stat(GetParam().path, &st) != 0)
            VELTRIX_SKIP_MISSING() << GetParam().path << " is not installed (see the README's test set-up)";
        m_host = std::make_unique<CFakeHostVST2>(nullptr, GetParam().path);
    }

    void TearDown() override
    {
        if (m_host)
            m_host->Quit();
    }

    std::vector<float> Values()
    {
        std::vector<float> values;
        for (std::int32_t i = 0; i < m_host->GetParameterCount(); ++i)
        {
            std::string name;
            float value = 0.0f;
            bool automatable = false;
            if (m_host->GetParameterInfo(i, name, value, automatable))
                values.push_back(value);
        }
        return values;
    }

    // Plays a note for a while: the RMS of each of the first two host outputs.
    std::pair<double, double> PlayNote()
    {
        std::vector<float> left;
        std::vector<float> right;
        for (int b = 0; b < 40; ++b)
        {
            TestBlock block(512);
            if (b == 0)
                block.midiIn.Add(0, {0x90, 60, 110});
            m_host->Process(block.Context());
            left.insert(left.end(), block.Out(0).begin(), block.Out(0).end());
            right.insert(right.end(), block.Out(1).begin(), block.Out(1).end());
        }
        return {Rms(left), Rms(right)};
    }

    static TemporaryHome s_home;
    std::unique_ptr<IFakeHost> m_host;
};

TemporaryHome CFakeHostVST2Debian::s_home;

} // namespace

TEST_P(CFakeHostVST2Debian, LoadsAndPassesTheIdentityCheckConfiguredForIt)
{
    EXPECT_TRUE(PassesIdentityCheck(*m_host, GetParam())) << m_host->GetVendor() << " " << m_host->GetUniqueID();
    EXPECT_GT(m_host->GetParameterCount(), 0);
}

TEST_P(CFakeHostVST2Debian, ExposesParametersWithNames)
{
    m_host->Init();
    m_host->Setup();
    const std::int32_t count = m_host->GetParameterCount();
    ASSERT_GT(count, 0);
    for (std::int32_t i = 0; i < count; ++i)
    {
        std::string name;
        float value = -1.0f;
        bool automatable = false;
        ASSERT_TRUE(m_host->GetParameterInfo(i, name, value, automatable)) << i;
        EXPECT_FALSE(name.empty()) << "parameter " << i;
        EXPECT_TRUE(std::isfinite(value)) << name;
    }
}

TEST_P(CFakeHostVST2Debian, NotesProduceSoundOnThePluginsOutputsOnly)
{
    m_host->Init();
    m_host->Setup();
    const auto [left, right] = PlayNote();
    EXPECT_GT(left, 1e-4);
    if (GetParam().outputs > 1)
        EXPECT_GT(right, 1e-4);
    else
        EXPECT_EQ(right, 0.0);  // the host output the plug-in does not have is silent
}

TEST_P(CFakeHostVST2Debian, SavedStateRestoresTheParameterValues)
{
    m_host->Init();
    m_host->Setup();
    const std::int32_t count = m_host->GetParameterCount();
    // Move every parameter away from its default first, so the saved state is not the default.
    for (std::int32_t i = 0; i < count; ++i)
        m_host->AddInputChangeForProcessing(static_cast<std::uint32_t>(i), (i % 2) ? 0.25 : 0.75);
    const std::vector<float> saved = Values();

    std::int32_t size = 0;
    m_host->GetState(size, nullptr);
    ASSERT_GE(size, 60);
    std::vector<unsigned char> chunk(static_cast<std::size_t>(size - 56), 0);
    m_host->GetState(size, chunk.data());

    for (std::int32_t i = 0; i < count; ++i)
        m_host->AddInputChangeForProcessing(static_cast<std::uint32_t>(i), (i % 2) ? 0.9 : 0.1);
    ASSERT_NE(Values(), saved);

    m_host->SetState(static_cast<std::uint32_t>(size), chunk.data());
    const std::vector<float> restored = Values();
    ASSERT_EQ(restored.size(), saved.size());
    for (std::size_t i = 0; i < saved.size(); ++i)
        EXPECT_NEAR(restored[i], saved[i], 1e-4) << "parameter " << i;
    EXPECT_GT(PlayNote().first, 1e-4);
}

TEST_P(CFakeHostVST2Debian, GarbageStateCrashesNothing)
{
    m_host->Init();
    m_host->Setup();
    std::vector<unsigned char> garbage(70000);
    std::uint32_t seed = 12345;
    for (unsigned char& b : garbage)
    {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<unsigned char>(seed >> 24);
    }
    for (std::uint32_t size : {0u, 59u, 60u, 61u, 64u, 68u, 1060u, 70000u})
        m_host->SetState(size, garbage.data());
    // A saved state cut short.
    std::int32_t size = 0;
    m_host->GetState(size, nullptr);
    std::vector<unsigned char> chunk(static_cast<std::size_t>(size - 56) + 4, 0);
    m_host->GetState(size, chunk.data());
    if (size > 64)
        m_host->SetState(static_cast<std::uint32_t>(60 + (size - 60) / 2), chunk.data());
    EXPECT_GT(PlayNote().first, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Debian, CFakeHostVST2Debian, ::testing::ValuesIn(kInstruments),
                         [](const ::testing::TestParamInfo<DebianInstrument>& info) {
                             const std::string path = info.param.path;
                             std::string name = path.substr(path.rfind('/') + 1);
                             name = name.substr(0, name.find('.'));
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
