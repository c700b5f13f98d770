#pragma once
// Files for the unit tests of the state and preferences code: a fresh folder under /tmp that is
// removed with everything in it, and whole files read and written as raw bytes.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace Veltrix::Standalone::TestFiles
{

class TempFolder
{
public:
    // prefix: the start of the folder's name under /tmp, so a folder left by a crash says whose it is.
    explicit TempFolder(const std::string& prefix = "standalone-test")
    {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string path;
};

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace Veltrix::Standalone::TestFiles
