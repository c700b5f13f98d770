#pragma once
// The test instrument's parameters, readable by host-side tests without the VST3 SDK.
//
// Parameter ids equal their indexes, except in the test mode "hashed-ids" (TestReport.h), in which
// the ids hosts see are those of kHashedParameterIds, as JUCE-made plug-ins hash theirs; inside
// the instrument, and in its report lines, a parameter is always named by its index. Flags are VST3 ParameterInfo flags plus two private bits
// that the AAX bridge reads: 0x400 (the parameter gets no AAX parameter) and 0x800 (the loader's
// parameter scan passes it over).
//
// | id | name         | flags                                      | default | steps | unit | MIDI        |
// |----|--------------|--------------------------------------------|---------|-------|------|-------------|
// | 0  | "Gain"       | kCanAutomate (0x1)                         | 0.8     | 0     | 0    | CC 7        |
// | 1  | "Bypass"     | kCanAutomate, kIsBypass (0x10001)          | 0       | 1     | 0    |             |
// | 2  | "Program"    | kCanAutomate, kIsList, kIsProgramChange    | 0       | 7     | 1    | prog change |
// |    |              | (0x8009)                                   |         |       |      |             |
// | 3  | "Peak"       | kIsReadOnly (0x2)                          | 0       | 0     | 0    |             |
// | 4  | "Attack"     | kCanAutomate, 0x400 (0x401)                | 0.05    | 0     | 0    |             |
// | 5  | "Release"    | kCanAutomate, 0x800 (0x801)                | 0.1     | 0     | 0    |             |
// | 6  | "Pitch Bend" | kCanAutomate (0x1)                         | 0.5     | 0     | 0    | pitch bend  |
// | 7  | "Brightness" | kCanAutomate (0x1)                         | 0       | 0     | 0    | CC 1        |
// | 8  | "Pressure"   | kCanAutomate (0x1)                         | 0       | 0     | 0    | chan. press.|
//
// Unit 1 ("Sound", parent the root unit 0) has program list 1 ("Factory") of 8 programs named
// "Program 1" to "Program 8"; every MIDI channel of event input bus 0 maps to unit 1.
// The IMidiMapping answers, on bus 0 and every channel: CC 7 -> 0, CC 1 -> 7, channel pressure
// (128) -> 8, pitch bend (129) -> 6; every other controller has no assignment (kResultFalse).

#include <cstdint>

namespace Veltrix
{
namespace TestInstrument
{

enum ParameterId : std::uint32_t
{
    kParamGain = 0,
    kParamBypass = 1,
    kParamProgram = 2,
    kParamPeak = 3,
    kParamAttack = 4,
    kParamRelease = 5,
    kParamPitchBend = 6,
    kParamBrightness = 7,
    kParamPressure = 8
};

inline constexpr int kNumParameters = 9;

// The editor's drawing (24-bit RGB): its background, and one bar per parameter, as high as the
// parameter's normalized value. Tests look for these in the host's windows.
inline constexpr std::uint32_t kEditorBackgroundRgb = 0x203040;
inline constexpr std::uint32_t kEditorBarRgb = 0x40A0E0;

inline constexpr bool IsParameterId(std::uint32_t id) { return id < static_cast<std::uint32_t>(kNumParameters); }

// The ids of the mode "hashed-ids", by index: out of order, most far from any index, and two
// (Peak, Brightness) equal to the index of another parameter, so that a host that takes an id
// for an index reaches a wrong parameter or none.
inline constexpr std::uint32_t kHashedParameterIds[kNumParameters] = {
    0x1D2E3F40u, 0x05A5A5A5u, 0x7FFFFFF0u, 8u, 0x00ABCDEFu, 0x3000u, 0x12345678u, 2u, 0x6EADBEEFu};

// The id hosts see for parameter `index`.
inline constexpr std::uint32_t ExposedParameterId(std::uint32_t index, bool hashed)
{
    return hashed && index < static_cast<std::uint32_t>(kNumParameters) ? kHashedParameterIds[index] : index;
}

// The index of the parameter hosts know as `id`, or kNumParameters when none has that id.
inline constexpr std::uint32_t ParameterIndexOf(std::uint32_t id, bool hashed)
{
    if (!hashed)
        return IsParameterId(id) ? id : static_cast<std::uint32_t>(kNumParameters);
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(kNumParameters); ++i)
        if (kHashedParameterIds[i] == id)
            return i;
    return static_cast<std::uint32_t>(kNumParameters);
}

// ParameterInfo flag values (the VST3 ones and the two private bits).
enum ParameterFlag : std::int32_t
{
    kFlagCanAutomate = 1 << 0,
    kFlagIsReadOnly = 1 << 1,
    kFlagIsList = 1 << 3,
    kFlagNotExposed = 0x400,
    kFlagNotScanned = 0x800,
    kFlagIsProgramChange = 1 << 15,
    kFlagIsBypass = 1 << 16
};

struct ParameterDescription
{
    std::uint32_t id;
    const char* name;
    const char* shortName;
    std::int32_t flags;
    double defaultNormalized;
    std::int32_t stepCount;
    std::int32_t unitId;
};

inline constexpr std::int32_t kRootUnitId = 0;
inline constexpr std::int32_t kSoundUnitId = 1;
inline constexpr std::int32_t kProgramListId = 1;
inline constexpr std::int32_t kNumPrograms = 8;

inline constexpr ParameterDescription kParameters[kNumParameters] = {
    {kParamGain, "Gain", "Gain", kFlagCanAutomate, 0.8, 0, kRootUnitId},
    {kParamBypass, "Bypass", "Byp", kFlagCanAutomate | kFlagIsBypass, 0.0, 1, kRootUnitId},
    {kParamProgram, "Program", "Prg", kFlagCanAutomate | kFlagIsList | kFlagIsProgramChange, 0.0,
     kNumPrograms - 1, kSoundUnitId},
    {kParamPeak, "Peak", "Peak", kFlagIsReadOnly, 0.0, 0, kRootUnitId},
    {kParamAttack, "Attack", "Att", kFlagCanAutomate | kFlagNotExposed, 0.05, 0, kRootUnitId},
    {kParamRelease, "Release", "Rel", kFlagCanAutomate | kFlagNotScanned, 0.1, 0, kRootUnitId},
    {kParamPitchBend, "Pitch Bend", "Bend", kFlagCanAutomate, 0.5, 0, kRootUnitId},
    {kParamBrightness, "Brightness", "Brt", kFlagCanAutomate, 0.0, 0, kRootUnitId},
    {kParamPressure, "Pressure", "Prs", kFlagCanAutomate, 0.0, 0, kRootUnitId},
};

// MIDI controller numbers of the mapping (VST3 ControllerNumbers: 128 after-touch, 129 pitch bend).
struct MidiAssignment
{
    std::int32_t controller;
    std::uint32_t parameter;
};
inline constexpr MidiAssignment kMidiAssignments[] = {
    {7, kParamGain}, {1, kParamBrightness}, {128, kParamPressure}, {129, kParamPitchBend}};

} // namespace TestInstrument
} // namespace Veltrix
