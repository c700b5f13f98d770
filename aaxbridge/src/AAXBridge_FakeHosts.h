#pragma once
// Making the fake host of the build's plug-in format, and the plug-in side of a mono input.
// One definition per bridge library: the release library's makes the VST3 or VST2 fake host;
// a test library links its own test fake host instead.

#include <cstdint>
#include <string>

class AAXBridge_Parameters;
class IFakeHost;

// "vst3" gives the VST3 fake host, "vst" the VST2 one, also for an empty path; any other
// extension gives null.
IFakeHost* AAXBridge_CreateFakeHost(AAXBridge_Parameters* owner, const std::string& buildExtension,
                                    const std::string& pluginPath);

// A mono input stem: for a VST3 fake host with an audio processor, the bus arrangement of one
// mono input and the given output (mono: channel mode 0; stereo: channel mode 2); other fake
// hosts are left alone.
void AAXBridge_ApplyMonoInput(IFakeHost* fakeHost, std::int32_t outputStemFormat);
