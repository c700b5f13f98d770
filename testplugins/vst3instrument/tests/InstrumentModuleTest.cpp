// The instrument as a module: what it exports, what its factory lists, its parameters, units and
// MIDI mapping, and its failure switches.

#include "MiniHost.h"
#include "TestEnvironment.h"

#include "testplugins/vst3instrument/InstrumentParameters.h"
#include "testplugins/vst3instrument/TestReport.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <iterator>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <string>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Veltrix::TestInstrument;

namespace InstrumentTest
{
namespace
{
// Lets the tests compare SDK strings with plain literals. The buffer has one zeroed byte beyond
// the 128 that toAscii may write, so the result is terminated at full length.
std::string ascii(const TChar* text)
{
    char out[129] = {};
    UString(const_cast<TChar*>(text), 128).toAscii(out, 128);
    return out;
}

// Writes the 16 class id bytes as 32 uppercase hex digits in memory order, the form the expected
// id is compared in.
std::string hexId(const char* cid)
{
    std::string out;
    char digits[3];
    for (int i = 0; i < 16; ++i)
    {
        // Without the cast a byte such as 0xAB could be sign-extended where char is signed and
        // print as FFFFFFAB, which the three-character buffer would cut to "FF".
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(cid[i]));
        out += digits;
    }
    return out;
}

// Linux lists each thread of the process as a directory under /proc/self/task, so counting the
// entries counts the threads. The test for a leading dot leaves out "." and "..". If the directory
// cannot be opened the answer is 0.
int threadCount()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// Each test runs once per variant of the instrument. The parameter is true for the one whose
// component and controller are a single object, false for the one with a separate controller
// class.
class ModuleTest : public ::testing::TestWithParam<bool>
{
protected:
    Bundle bundle{BundlePath(GetParam())};
};

// Reads the dynamic symbol table with nm rather than looking names up, because a lookup would show
// that the three exist but not that nothing else is exported.
TEST_P(ModuleTest, ExportsOnlyTheThreeEntryPoints)
{
    ASSERT_TRUE(bundle.loaded()) << bundle.error();
    const std::string command = "nm -D --defined-only '" + bundle.modulePath() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> symbols;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr)
    {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        // The name is the last column: "0000000000001139 T ModuleExit" gives "ModuleExit". With no
        // space in the line, npos + 1 wraps to 0 and the whole text is kept.
        symbols.insert(text.substr(text.find_last_of(' ') + 1));
    }
    // A failed nm would leave the set empty or partial, so its exit status is checked before the
    // symbols are compared.
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(symbols, (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit"}));
}

// The audio class sits at index 1 on purpose of the check: a host has to search by category, since
// index 0 holds something else in both variants.
TEST_P(ModuleTest, ListsAnotherCategoryBeforeTheAudioClass)
{
    ASSERT_TRUE(bundle.loaded()) << bundle.error();
    IPluginFactory* factory = bundle.factory();
    PFactoryInfo factoryInfo = {};
    ASSERT_EQ(factory->getFactoryInfo(&factoryInfo), kResultOk);
    EXPECT_STREQ(factoryInfo.vendor, VELTRIX_TEST_INSTRUMENT_EXPECTED_VENDOR);
    ASSERT_EQ(factory->countClasses(), 2);

    PClassInfo first = {};
    PClassInfo audio = {};
    ASSERT_EQ(factory->getClassInfo(0, &first), kResultOk);
    ASSERT_EQ(factory->getClassInfo(1, &audio), kResultOk);
    EXPECT_STRNE(first.category, kVstAudioEffectClass);
    EXPECT_STREQ(first.category, GetParam() ? "Test Placeholder Class" : kVstComponentControllerClass);
    EXPECT_STREQ(audio.category, kVstAudioEffectClass);
    EXPECT_STREQ(audio.name, VELTRIX_TEST_INSTRUMENT_EXPECTED_NAME);
    EXPECT_EQ(hexId(audio.cid), VELTRIX_TEST_INSTRUMENT_EXPECTED_CID);

    // Subcategories and version are not part of PClassInfo, so they are read through the second
    // factory interface, whose reference is released below.
    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ(factory->queryInterface(IPluginFactory2::iid, reinterpret_cast<void**>(&factory2)), kResultOk);
    PClassInfo2 audio2 = {};
    ASSERT_EQ(factory2->getClassInfo2(1, &audio2), kResultOk);
    EXPECT_STREQ(audio2.subCategories, "Instrument|Synth");
    EXPECT_STREQ(audio2.vendor, VELTRIX_TEST_INSTRUMENT_EXPECTED_VENDOR);
    EXPECT_STRNE(audio2.version, "");
    factory2->release();

    // The placeholder creates nothing; the controller class creates the controller.
    void* object = nullptr;
    const tresult created = factory->createInstance(first.cid, IEditController::iid, &object);
    // Success must be the opposite of the parameter: with false the first class is the controller
    // and creation has to work, with true it is the placeholder and has to fail.
    EXPECT_EQ(created == kResultOk, !GetParam());
    if (object != nullptr)
        static_cast<IEditController*>(object)->release();
}

TEST_P(ModuleTest, ParametersHaveTheirIndexAsIdAndTheTableFlags)
{
    Instance instance(bundle);
    ASSERT_TRUE(instance.ok());
    EXPECT_EQ(instance.single(), GetParam());
    IEditController* controller = instance.controller();
    // What the hosts' tests rely on, written out here rather than read from the instrument's own
    // table: id = index, title, the VST3 flags (0x400 and 0x800 are the two private bits the hosts
    // look for: not exposed, not scanned), steps, unit and default.
    constexpr int32 kAuto = ParameterInfo::kCanAutomate;
    struct Expected
    {
        const char* title;
        int32 flags;
        int32 stepCount;
        int32 unitId;
        double defaultValue;
    };
    const Expected expected[] = {
        {"Gain", kAuto, 0, 0, 0.8},
        {"Bypass", kAuto | ParameterInfo::kIsBypass, 1, 0, 0.0},
        {"Program", kAuto | ParameterInfo::kIsList | ParameterInfo::kIsProgramChange, 7, 1, 0.0},
        {"Peak", ParameterInfo::kIsReadOnly, 0, 0, 0.0},
        {"Attack", kAuto | 0x400, 0, 0, 0.05},
        {"Release", kAuto | 0x800, 0, 0, 0.1},
        {"Pitch Bend", kAuto, 0, 0, 0.5},
        {"Brightness", kAuto, 0, 0, 0.0},
        {"Pressure", kAuto, 0, 0, 0.0},
    };
    // This has to be fatal: the loop below runs to the controller's own count and indexes expected
    // with it, so a larger count would read past the array.
    ASSERT_EQ(controller->getParameterCount(), static_cast<int32>(std::size(expected)));
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.title);
        ParameterInfo info = {};
        ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(info.id, static_cast<ParamID>(i));
        EXPECT_EQ(ascii(info.title), e.title);
        EXPECT_EQ(info.flags, e.flags);
        EXPECT_EQ(info.stepCount, e.stepCount);
        EXPECT_EQ(info.unitId, e.unitId);
        EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, e.defaultValue);
        // Nothing has changed a value on this new instance, so the current value must still equal
        // the default.
        EXPECT_DOUBLE_EQ(controller->getParamNormalized(info.id), e.defaultValue);
    }
    // The array has 9 entries, indexes 0 to 8, so this asks for index 9, the first one that must
    // be refused.
    ParameterInfo outOfRange = {};
    EXPECT_NE(controller->getParameterInfo(static_cast<int32>(std::size(expected)), outOfRange), kResultOk);
}

TEST_P(ModuleTest, MapsControllersAndPutsTheProgramParameterInAUnitWithAProgramList)
{
    Instance instance(bundle);
    ASSERT_TRUE(instance.ok());
    IMidiMapping* mapping = nullptr;
    ASSERT_EQ(instance.controller()->queryInterface(IMidiMapping::iid, reinterpret_cast<void**>(&mapping)), kResultOk);
    // The first four rows must be assigned, and cover channels 0 and 15 at the ends of the range
    // as well as aftertouch and pitch bend. The rows with -1 each break one thing: controller 64
    // has no parameter, bus 1 is not the first bus, and channel 16 is one past the last.
    const struct
    {
        int32 bus;
        int16 channel;
        CtrlNumber controller;
        int32 expected; // -1: no assignment
    } cases[] = {{0, 0, 7, kParamGain},          {0, 15, 1, kParamBrightness}, {0, 3, kAfterTouch, kParamPressure},
                 {0, 9, kPitchBend, kParamPitchBend}, {0, 0, 64, -1},          {1, 0, 7, -1},
                 {0, 16, 7, -1}};
    for (const auto& c : cases)
    {
        // A start value that matches no expected id, so a call that reports success without
        // writing the id is caught.
        ParamID id = 12345;
        const tresult result = mapping->getMidiControllerAssignment(c.bus, c.channel, c.controller, id);
        if (c.expected < 0)
            EXPECT_NE(result, kResultOk) << "controller " << c.controller;
        else
        {
            EXPECT_EQ(result, kResultOk) << "controller " << c.controller;
            EXPECT_EQ(id, static_cast<ParamID>(c.expected));
        }
    }
    mapping->release();

    IUnitInfo* units = nullptr;
    ASSERT_EQ(instance.controller()->queryInterface(IUnitInfo::iid, reinterpret_cast<void**>(&units)), kResultOk);
    for (int32 channel = 0; channel < 16; ++channel)
    {
        // Likewise a value no unit should have: an answer of success that leaves it untouched
        // fails the comparison.
        UnitID unit = -5;
        ASSERT_EQ(units->getUnitByBus(kEvent, kInput, 0, channel, unit), kResultOk);
        EXPECT_EQ(unit, kParameters[kParamProgram].unitId);
    }
    // Guards the checks inside the loop, which would be skipped without a word if no unit carried
    // the program parameter's id.
    bool found = false;
    for (int32 i = 0; i < units->getUnitCount(); ++i)
    {
        UnitInfo info = {};
        ASSERT_EQ(units->getUnitInfo(i, info), kResultOk);
        if (info.id != kParameters[kParamProgram].unitId)
            continue;
        found = true;
        EXPECT_NE(info.programListId, kNoProgramListId);
        ProgramListInfo list = {};
        ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
        EXPECT_EQ(list.id, info.programListId);
        // A parameter with n steps has n + 1 values: 7 steps make 8 programs. The name asked for
        // next is therefore the last one, index 7, shown counted from 1 as "Program 8".
        EXPECT_EQ(list.programCount, kParameters[kParamProgram].stepCount + 1);
        String128 name = {};
        ASSERT_EQ(units->getProgramName(list.id, 7, name), kResultOk);
        EXPECT_EQ(ascii(name), "Program 8");
    }
    EXPECT_TRUE(found);
    units->release();
}

// The switches are set after the bundle was loaded, so they have to take effect at the call and
// not at load time. The checks between setenv and unsetenv are EXPECTs, which do not return early,
// so a failing one does not leave a switch set for later tests.
TEST_P(ModuleTest, FailureSwitchesBreakWhatTheyName)
{
    ASSERT_TRUE(bundle.loaded());
    TUID cid;
    setenv(kFailEnvironmentVariable, "no-audio-class", 1);
    EXPECT_FALSE(bundle.audioClass(cid));
    setenv(kFailEnvironmentVariable, "initialize", 1);
    EXPECT_FALSE(Instance(bundle).ok());
    setenv(kFailEnvironmentVariable, "create", 1);
    EXPECT_FALSE(Instance(bundle).ok());
    unsetenv(kFailEnvironmentVariable);
    // With the variable gone the same loaded bundle must work again, which shows that a failure
    // leaves nothing behind.
    EXPECT_TRUE(bundle.audioClass(cid));
    EXPECT_TRUE(Instance(bundle).ok());
}

// A host that unloads the module while a processor is still initialised (never terminated,
// never released) must not leave a thread of the module running.
TEST_P(ModuleTest, ModuleExitStopsTheThreadsOfProcessorsStillAlive)
{
    // Taken with the fixture's bundle already loaded, so the comparison covers what is started
    // from here on.
    const int before = threadCount();
    IComponent* component = nullptr;
    // A handle of the test's own keeps the code mapped past the host's unload, so that the
    // component can be terminated and released once the threads are counted.
    void* keeper = nullptr;
    // Declared outside the block because the component is initialized with it and is terminated
    // only after the block has ended.
    HostApplication host;
    {
        Bundle own(BundlePath(GetParam()));
        ASSERT_TRUE(own.loaded()) << own.error();
        // RTLD_NOLOAD loads nothing: it succeeds only if the module is already in the process, and
        // then adds a reference to it.
        keeper = dlopen(own.modulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(keeper, nullptr) << dlerror();
        TUID cid;
        ASSERT_TRUE(own.audioClass(cid));
        void* object = nullptr;
        ASSERT_EQ(own.factory()->createInstance(cid, IComponent::iid, &object), kResultOk);
        component = static_cast<IComponent*>(object);
        ASSERT_EQ(component->initialize(&host), kResultOk);
        // The count must really have grown here; otherwise the equality after the unload would
        // hold without any thread having been stopped.
        EXPECT_GT(threadCount(), before) << "the report file is on: the processor runs a writer thread";
        // `own` goes out of scope: ModuleExit, then dlclose, with the component still alive.
    }
    EXPECT_EQ(threadCount(), before);
    // The order matters: terminate and release run code of the module, so the handle that keeps it
    // mapped is closed last.
    component->terminate();
    component->release();
    dlclose(keeper);
}

// The generator names the runs "Separate" and "Single" in the test output instead of numbering
// them 0 and 1.
INSTANTIATE_TEST_SUITE_P(Variants, ModuleTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Single" : "Separate"; });

} // namespace
} // namespace InstrumentTest
