#pragma once

// Named texts of the standalone program, defined once: product identity, command-line options,
// preference keys and file names.

namespace Veltrix
{
namespace Standalone
{
namespace Names
{

inline constexpr const char* kProductName = "Sylvandor ZEPHORINS";
inline constexpr const char* kApplicationVersion = "1.1.2.5305";
inline constexpr const char* kHostName = "Standalone Veltrix";

// The instrument's module, looked up through the resource folders.
inline constexpr const char* kPluginFolder = "x64/";
inline constexpr const char* kPluginExtension = ".vst3";
inline constexpr const char* kAudioModuleClass = "Audio Module Class";
inline constexpr const char* kFactoryEntryPoint = "GetPluginFactory";

// Files.
inline constexpr const char* kLogConf = "log.conf";
inline constexpr const char* kPreferencesFile = "standalone.pref";
inline constexpr const char* kControllerStateFile = "lastpresetc.pref";
inline constexpr const char* kRejectedStateSuffix = ".rejected";

// Command-line options.
inline constexpr const char* kOptHelp = "--help";
inline constexpr const char* kOptHelpShort = "-h";
inline constexpr const char* kOptPluginPath = "--plugin-path";
inline constexpr const char* kOptRate = "--rate";
inline constexpr const char* kOptRateShort = "-r";
inline constexpr const char* kOptBufferSize = "--buffer-size";
inline constexpr const char* kOptBufferSizeShort = "-s";
inline constexpr const char* kOptList = "--list";
inline constexpr const char* kOptListShort = "-l";
inline constexpr const char* kOptDevice = "--device";
inline constexpr const char* kOptDeviceShort = "-d";
inline constexpr const char* kOptTestSignal = "--testsignal";
inline constexpr const char* kOptTestSignalShort = "-t";
inline constexpr const char* kOptRemoteControl = "--vrc";

// Preference keys of standalone.pref.
inline constexpr const char* kPrefOutputType = "AudioDeviceOutputType";
inline constexpr const char* kPrefOutputName = "AudioDeviceOutputName";
inline constexpr const char* kPrefOutputSampleRate = "AudioDeviceOutputSampleRate";
inline constexpr const char* kPrefTempo = "Tempo";
inline constexpr const char* kPrefOutputBufferSize = "AudioDeviceOutputBufferSize";
inline constexpr const char* kPrefOutputChannels = "OutputChannels";
inline constexpr const char* kPrefInputChannels = "InputChannels";
inline constexpr const char* kPrefMidiDevice = "MidiDevice";
inline constexpr const char* kPrefInputName = "AudioDeviceInputName";

// Linux device types, in the roles that the Windows driver pair has elsewhere: the preferred type
// whose failure sends the second try to the fall-back type.
inline constexpr const char* kPrimaryDeviceType = "JACK";
inline constexpr const char* kFallbackDeviceType = "ALSA";

} // namespace Names
} // namespace Standalone
} // namespace Veltrix
