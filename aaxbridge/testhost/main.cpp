// aax_testhost: loads an AAX plug-in library by path, registers it, runs one instance and plays
// blocks through it; it can save the instance's chunks to a folder and restore them into the new
// instance of a later run.
//
//   aax_testhost --library <file> [--roots <dir>] [--restore <dir>] [--set <id>=<value>]...
//                [--blocks <n>] [--audio-out <file>] [--save <dir>]
//
// Order: restore ('elck' then 'SZph'), the --set updates, the blocks (a 220.5 Hz sine on both
// inputs; the outputs are written as raw 32-bit floats, channel after channel), then save.
// Exit code 0 on success, 1 when a step failed, 2 for a command line it cannot use.

#include "AAXTestInstance.h"
#include "AAXTestLibrary.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
const AAX_CTypeID kChunkIDs[] = {AAX_FourCC("elck"), AAX_FourCC("SZph")};
const char* const kChunkFiles[] = {"elck.chunk", "SZph.chunk"};

// Only a regular file is a chunk file (a folder would read as an empty chunk).
bool ReadFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

bool WriteFile(const std::string& path, const void* data, std::size_t size)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(file);
}
// The whole text as a number (strtod's forms, "nan" and "inf" included).
bool ParseNumber(const std::string& text, double& value)
{
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && errno != ERANGE;
}

// The whole text as a block count from 0 to kMaxBlocks.
constexpr long kMaxBlocks = 1000000;
bool ParseBlocks(const std::string& text, int& blocks)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() + text.size() || errno == ERANGE || value > kMaxBlocks)
        return false;
    blocks = static_cast<int>(value);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string library, roots, restore, save, audioOut;
    std::vector<std::pair<std::string, double>> sets;
    int blocks = 16;
    if (argc % 2 == 0)
    {
        std::cerr << "option " << argv[argc - 1] << " wants a value\n";
        return 2;
    }
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--library")
            library = value;
        else if (option == "--roots")
            roots = value;
        else if (option == "--restore")
            restore = value;
        else if (option == "--save")
            save = value;
        else if (option == "--audio-out")
            audioOut = value;
        else if (option == "--blocks")
        {
            if (!ParseBlocks(value, blocks))
            {
                std::cerr << "--blocks wants a count from 0 to " << kMaxBlocks << ", not \"" << value << "\"\n";
                return 2;
            }
        }
        else if (option == "--set")
        {
            const auto eq = value.find('=');
            double number = 0.0;
            if (eq == std::string::npos || eq == 0 || !ParseNumber(value.substr(eq + 1), number))
            {
                std::cerr << "--set wants <id>=<number>, not \"" << value << "\"\n";
                return 2;
            }
            sets.emplace_back(value.substr(0, eq), number);
        }
        else
        {
            std::cerr << "unknown option " << option << "\n";
            return 2;
        }
    }

    AAXTestLibrary host;
    if (!host.Load(library))
    {
        std::cerr << "cannot load " << library << ": " << host.Error() << "\n";
        return 1;
    }
    using SetRoots = void (*)(const char* const*, int, const char*);
    if (auto setRoots = reinterpret_cast<SetRoots>(host.Symbol("AAXBridgeTest_SetSearchRoots")))
    {
        const char* list[] = {roots.c_str()};
        setRoots(list, roots.empty() ? 0 : 1, "");
    }
    if (host.Register() != AAX_SUCCESS)
    {
        std::cerr << "registration failed\n";
        return 1;
    }

    int status = 0;
    {
        AAXTestInstanceOptions options;
        options.createGUI = false;
        AAXTestInstance instance(host, options);
        if (!restore.empty())
        {
            for (int c = 0; c < 2; ++c)
            {
                std::vector<unsigned char> chunk;
                const std::string path = restore + "/" + kChunkFiles[c];
                if (!ReadFile(path, chunk))
                {
                    std::cerr << "restoring " << kChunkFiles[c] << " failed: " << path << " is not a readable file\n";
                    status = 1;
                }
                else if (const AAX_Result result = instance.SetChunk(kChunkIDs[c], chunk); result != AAX_SUCCESS)
                {
                    std::cerr << "restoring " << kChunkFiles[c] << " failed (" << result << ")\n";
                    status = 1;
                }
                instance.DrainDataModel();
            }
        }
        for (const auto& set : sets)
            if (const AAX_Result result = instance.HostSetParameter(set.first, set.second); result != AAX_SUCCESS)
            {
                std::cerr << "setting " << set.first << " to " << set.second << " failed (" << result << ")\n";
                status = 1;
            }
        instance.DrainDataModel();

        const std::size_t n = static_cast<std::size_t>(options.blockSize) * static_cast<std::size_t>(blocks);
        std::vector<float> sine(n);
        for (std::size_t i = 0; i < n; ++i)
            sine[i] = static_cast<float>(std::sin(2.0 * M_PI * 220.5 * static_cast<double>(i) / options.sampleRate));
        const auto outputs = instance.Process({sine, sine}, blocks);
        if (!audioOut.empty())
        {
            std::vector<float> all;
            for (const auto& channel : outputs)
                all.insert(all.end(), channel.begin(), channel.end());
            if (!WriteFile(audioOut, all.data(), all.size() * sizeof(float)))
                status = 1;
        }
        if (!save.empty())
        {
            for (int c = 0; c < 2; ++c)
            {
                AAX_Result result = AAX_SUCCESS;
                const auto chunk = instance.GetChunk(kChunkIDs[c], &result);
                if (result != AAX_SUCCESS || !WriteFile(save + "/" + kChunkFiles[c], chunk.data(), chunk.size()))
                {
                    std::cerr << "saving " << kChunkFiles[c] << " failed (" << result << ")\n";
                    status = 1;
                }
            }
        }
    }
    for (const std::string& assertion : host.Assertions())
        std::cerr << "AAX assertion: " << assertion << "\n";
    return status;
}
