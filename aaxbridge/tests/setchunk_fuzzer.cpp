// libFuzzer target: random chunks through SetChunk of a bridge instance (test library, played by
// the test fake host) never crash, and a refused chunk changes nothing.
//
// Input: byte 0 chooses the chunk id (even: 'SZph', odd: 'elck'); the rest is the chunk as a
// session file would hold it. The host passes a buffer of exactly the input's size; a size field
// that claims more than that is cut to the buffer (hosts never hand over unreadable bytes).

#include "AAXTestInstance.h"
#include "AAXTestLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace
{
// Kept for the whole run and never deleted: the library stays loaded, so everything it holds
// stays reachable when the fuzzer exits.
AAXTestLibrary* gHost = nullptr;
AAXTestInstance* gInstance = nullptr;

void Setup()
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("setchunk_fuzzer_" + std::to_string(::getpid()));
    fs::create_directories(root / "bin" / "x64");
    const fs::path library = root / "bin" / "aaxbridge_testfake.so";
    fs::copy_file(AAXBRIDGE_TESTFAKE_LIBRARY, library, fs::copy_options::overwrite_existing);
    std::ofstream(root / "bin" / "x64" / "Sylvandor ZEPHORINS.vst3")
        << "vendor=Veltrix\nuid=0\nparam=Gain|1|a\nparam=Offset|0|a\nparam=Tone|0.5|a\n";
    gHost = new AAXTestLibrary();
    if (!gHost->Load(library.string()) || gHost->Register() != AAX_SUCCESS)
        std::abort();
    AAXTestInstanceOptions options;
    options.createGUI = false;
    gInstance = new AAXTestInstance(*gHost, options);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (gInstance == nullptr)
        Setup();
    if (size < 1)
        return 0;
    const AAX_CTypeID id = (data[0] & 1) == 0 ? AAX_FourCC("SZph") : AAX_FourCC("elck");
    std::vector<unsigned char> chunk(data + 1, data + size);
    if (chunk.size() < static_cast<std::size_t>(kAAX_ChunkHeaderSize))
        chunk.resize(kAAX_ChunkHeaderSize, 0);
    std::int32_t stored = 0;
    std::memcpy(&stored, chunk.data(), 4);
    if (stored < 0 || static_cast<std::size_t>(stored) > chunk.size())
        stored = static_cast<std::int32_t>(chunk.size());
    std::memcpy(chunk.data(), &stored, 4);
    if (id == AAX_FourCC("SZph"))
        std::memcpy(chunk.data() + 20, &id, 4);  // the host's own record of the id

    const auto stateBefore = gInstance->GetChunk(AAX_FourCC("SZph"));
    const auto controlsBefore = gInstance->GetChunk(AAX_FourCC("elck"));
    const AAX_Result result = gInstance->SetChunk(id, chunk);
    gInstance->DrainDataModel();
    if (result != AAX_SUCCESS)
    {
        // Refused whole: nothing of it was applied.
        if (gInstance->GetChunk(AAX_FourCC("SZph")) != stateBefore ||
            gInstance->GetChunk(AAX_FourCC("elck")) != controlsBefore)
            std::abort();
    }
    return 0;
}
