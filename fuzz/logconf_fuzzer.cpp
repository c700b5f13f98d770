// Fuzzes the log.conf parser: the bytes become a temporary file, which ParseLogConf reads.
// Beyond crashes and sanitizer reports, the result must keep the parser's invariants.

#include "basictools/LogConfig.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>

#include <unistd.h>

namespace
{

// Swallows the parser's notes on standard output.
class NullBuffer : public std::streambuf
{
protected:
    // not_eof maps even an EOF argument to some other value, so the stream sees each write succeed
    // and sets no badbit.
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

const std::string& TempPath()
{
    // The lambda runs only on the first call, so the process creates one file and each later input
    // reuses its name.
    static const std::string path = [] {
        char pattern[] = "/tmp/veltrix_logconf_fuzz_XXXXXX";
        // mkstemp overwrites the X characters in place, which is why pattern is a writable array
        // and is copied into a string only afterwards.
        const int fd = mkstemp(pattern);
        if (fd < 0)
            std::abort();
        close(fd);
        std::atexit([] { std::remove(TempPath().c_str()); });
        return std::string(pattern);
    }();
    return path;
}

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        // The enclosing block closes the stream, and so flushes it, before the parser opens the
        // file; trunc drops the tail of a longer previous input.
        std::ofstream out(TempPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    static NullBuffer sink;
    std::streambuf* previous = std::cout.rdbuf(&sink);
    const LogConfig config = ParseLogConf(TempPath());
    std::cout.rdbuf(previous);

    for (const auto& [category, level] : config.categories)
    {
        Require(level >= 0 && level < kLogLevelCount);
        Require(!category.empty());
        Require(category.find_first_of(" \t\r\n") == std::string::npos);
        Require(category.size() < 256);
    }
    Require(config.OutputFile.find_first_of(" \t\r\n") == std::string::npos);
    // Rotation excludes extended names: LogRotate 3 with ExtendedFilename set traps, while
    // LogRotate 0 passes with either setting.
    Require(config.LogRotate <= 0 || !config.ExtendedFilename);
    Require(!config.fileOutput);
    return 0;
}
