/*
 * Gives the tests their bytes, files and sample records. Hex and FromHex convert in opposite
 * directions, ReadFile and WriteFile move whole files unchanged in binary mode, and a
 * ScratchFolder owns its directory for as long as it lives. MakeRichPreset builds on
 * MakeRichIdentity, whose tag tells the identities of one preset apart.
 */
#include "presets/tests/PresetTestSupport.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace Veltrix::JuceVeltrixLib::PresetTests
{
std::string Hex(const std::string& bytes)
{
    static const char* const digits = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes)
    {
        // Where char is signed, the byte E2 would be -30 and give a negative index into digits.
        const auto b = static_cast<unsigned char>(c);
        if (!out.empty())
            out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Splits at white space, so each byte needs its own token: "0A FF" gives two bytes, while "0AFF"
// would be cut down to one. A token that does not start as a hex number makes std::stoi throw.
std::string FromHex(const std::string& hex)
{
    std::string out;
    std::istringstream in(hex);
    std::string byte;
    while (in >> byte)
        out += static_cast<char>(std::stoi(byte, nullptr, 16));
    return out;
}

ScratchFolder::ScratchFolder()
{
    std::random_device seed;
    mPath = std::filesystem::temp_directory_path() / ("veltrix-presets-" + std::to_string(seed()) + std::to_string(seed()));
    std::filesystem::create_directories(mPath);
}

ScratchFolder::~ScratchFolder()
{
    // With an error code, remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path.string());
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

PresetDataId MakeRichIdentity(const std::string& tag)
{
    PresetDataId id;
    id.mTextA = "A " + tag;
    id.mOrigin = "User";
    id.mIntegerA = -42;
    // Blanks and a line break inside a text show that it is read by its length and not up to the
    // next blank.
    id.mTextB = "B with  two blanks and a\nline break";
    id.mTextC = "C";
    id.mTextList = {"first", "", "third \xE2\x82\xAC"};
    id.mFactory = true;
    id.mFlagB = true;
    id.mTextE = "E";
    id.mUnsignedValue = 18446744073709551615ull;
    id.mTextF = "F";
    id.mIntegerB = 7;
    id.mByteA = 1;
    id.mByteB = 200;
    id.mByteC = 255;
    // Written as a subtraction because 2147483648 does not fit an int.
    id.mIntegerC = -2147483647 - 1;
    id.mIntegerList = {0, -1, 2147483647};
    id.mTextH = "H";
    id.mExtraAttributes = {{"Unknown key", "kept"}, {"Tags", "dropped on save"}};
    id.PlaylistPreset = 3;
    id.PlaylistPresetMappingInitialized = true;
    id.HardwareVersion = 2;
    id.IsInitPreset = 0;
    id.OriginalPackName = "Pack";
    id.OriginalPresetName = "Preset " + tag;
    id.OriginalFactory = true;
    id.InstrumentPart1 = 11;
    id.InstrumentPart2 = -12;
    id.InstrumentPart1VariationIdx = 0;
    id.InstrumentPart2VariationIdx = 5;
    id.BrelmVersionFirst = "1.0";
    id.BrelmVersionLast = "2.1";
    id.InstVersionPart1 = "";
    id.InstVersionPart2 = "v2";
    id.Artist = "Artist";
    id.Subtype = "Sub";
    id.Type = "Type";
    id.Characteristics = {{"mood", {"dark", "warm"}}, {"plain", {}}};
    return id;
}

PresetData MakeRichPreset()
{
    PresetData preset;
    // The extremes stay finite, since a save turns infinity into zero and would hide a lost value.
    preset.mValues = {{"cutoff", 0.25f}, {"gain", -3.5f}, {"tiny", 1.0e-30f}, {"huge", 3.0e38f}};
    preset.mTextValues = {{"comment", "hello world"}, {"empty", ""}};
    preset.mIdentity = MakeRichIdentity("main");
    preset.mRelatedIdentities = {MakeRichIdentity("r1"), PresetDataId()};
    // The empty second group checks that a list without items keeps its place.
    preset.mIdentityGroups = {{MakeRichIdentity("g1"), MakeRichIdentity("g2")}, {}};
    return preset;
}
} // namespace Veltrix::JuceVeltrixLib::PresetTests
