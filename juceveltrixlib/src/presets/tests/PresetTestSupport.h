#pragma once
// Helpers shared by the preset tests: bytes as hex, a scratch folder, and a record filled in
// every archived member.

#include "presets/PresetData.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Veltrix::JuceVeltrixLib::PresetTests
{
std::string Hex(const std::string& bytes);
std::string FromHex(const std::string& hex);

// A fresh folder under the system temp folder, removed on destruction.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    std::filesystem::path Path(const std::string& name) const { return mPath / name; }

private:
    std::filesystem::path mPath;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Every archived member away from its default, named attributes included.
PresetDataId MakeRichIdentity(const std::string& tag);
PresetData MakeRichPreset();
} // namespace Veltrix::JuceVeltrixLib::PresetTests
