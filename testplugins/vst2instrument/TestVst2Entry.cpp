// Entry points of the test instrument: the two VST2 entry names and the test window.

#include "TestVst2Instrument.h"

#include <cstring>

#define ZEPHORINS_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

ZephorinsTestVst2Config DefaultConfig()
{
    // Value initialisation zeroes every field not set below, and it also supplies the terminator
    // for the vendor name, as strncpy is kept off the last byte.
    ZephorinsTestVst2Config config{};
    config.numInputs = 0;
    config.numOutputs = 2;
    config.uniqueID = 0x5A547632;  // 'ZTv2'
    config.vendorVersion = 0x010203;
    config.chunkSize = 1000;
    std::strncpy(config.vendor, "Veltrix", sizeof config.vendor - 1);
    return config;
}

ZephorinsTestVst2Config g_config = DefaultConfig();
ZephorinsTestVst2Report g_report{};
TestVst2Instrument* g_last = nullptr;

Vst2::AEffect* CreateEffect(Vst2::audioMasterCallback host)
{
    // The report is cleared before the constructor receives it, so nothing from an earlier
    // instance remains. Only the newest instance is kept in g_last, and the functions that call
    // the host act through that one.
    g_report = ZephorinsTestVst2Report{};
    g_last = new TestVst2Instrument(host, g_config, g_report);
    return g_last->Effect();
}

} // namespace

ZEPHORINS_TEST_EXPORT Vst2::AEffect* VSTPluginMain(Vst2::audioMasterCallback host)
{
    return CreateEffect(host);
}

// The older entry name; C++ reserves "main" for the program, so the symbol is named directly.
ZEPHORINS_TEST_EXPORT Vst2::AEffect* ZephorinsTestVst2Main(Vst2::audioMasterCallback host) __asm__("main");
Vst2::AEffect* ZephorinsTestVst2Main(Vst2::audioMasterCallback host)
{
    return CreateEffect(host);
}

ZEPHORINS_TEST_EXPORT void ZephorinsTestVst2_Configure(const ZephorinsTestVst2Config* config)
{
    // The settings are copied, so the caller's struct need not outlive the call; null brings the
    // defaults back. They have to be in place before an entry point creates the instrument that
    // should get them.
    g_config = config != nullptr ? *config : DefaultConfig();
}

ZEPHORINS_TEST_EXPORT const ZephorinsTestVst2Report* ZephorinsTestVst2_Report()
{
    // The address stays the same for the life of the library, but creating another instrument
    // overwrites the contents.
    return &g_report;
}

ZEPHORINS_TEST_EXPORT std::intptr_t ZephorinsTestVst2_Automate(std::int32_t index, float value)
{
    return g_last != nullptr ? g_last->CallHost(Vst2::audioMasterAutomate, index, 0, nullptr, value) : 0;
}

ZEPHORINS_TEST_EXPORT std::intptr_t ZephorinsTestVst2_SizeWindow(std::int32_t width, std::int32_t height)
{
    return g_last != nullptr ? g_last->CallHost(Vst2::audioMasterSizeWindow, width, height, nullptr, 0.0f) : 0;
}

ZEPHORINS_TEST_EXPORT std::intptr_t ZephorinsTestVst2_SendMidi(unsigned char status, unsigned char data1,
                                                               unsigned char data2)
{
    if (g_last == nullptr)
        return 0;
    Vst2::VstMidiEvent event{};
    event.type = Vst2::kVstMidiType;
    event.byteSize = sizeof(event);
    event.midiData[0] = static_cast<char>(status);
    event.midiData[1] = static_cast<char>(data1);
    event.midiData[2] = static_cast<char>(data2);
    Vst2::VstEvents list{};
    list.numEvents = 1;
    // The list holds pointers to the generic event type, hence the cast. Event and list live on
    // this stack frame, so the host has to copy what it wants to keep before it returns.
    list.events[0] = reinterpret_cast<Vst2::VstEvent*>(&event);
    return g_last->CallHost(Vst2::audioMasterProcessEvents, 0, 0, &list, 0.0f);
}
