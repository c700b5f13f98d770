#pragma once
// Damaged copies of plug-in modules for the tests of the loaders' file checks. Header only, so
// the foundation's tests can use it without the rest of the test support.

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace Veltrix::TestSupport
{
// Where the last loaded segment of the 64-bit ELF file at `path` ends (offset + file size).
// Throws std::runtime_error when the file is not one or has no loaded segment.
inline std::uint64_t LoadedSegmentsEnd(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr header{};
    if (!in.read(reinterpret_cast<char*>(&header), sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64)
        throw std::runtime_error(path + ": not a 64-bit ELF file");
    std::uint64_t end = 0;
    for (unsigned i = 0; i < header.e_phnum; ++i)
    {
        Elf64_Phdr segment{};
        in.seekg(static_cast<std::streamoff>(header.e_phoff + std::uint64_t(i) * header.e_phentsize));
        if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment))
            throw std::runtime_error(path + ": program headers cut short");
        if (segment.p_type == PT_LOAD)
            end = std::max<std::uint64_t>(end, segment.p_offset + segment.p_filesz);
    }
    if (end == 0)
        throw std::runtime_error(path + ": no loaded segment");
    return end;
}

// Cuts the ELF file at `path` to `fraction` of the end of its last loaded segment (an interrupted
// copy). Cutting by the file's size is not enough: in Debug and sanitizer builds the debug
// sections behind the segments are most of the file, and a cut there leaves every segment whole.
inline void CutInsideLoadedSegments(const std::string& path, double fraction)
{
    const std::uint64_t end = LoadedSegmentsEnd(path);
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(static_cast<double>(end) * fraction));
}
} // namespace Veltrix::TestSupport
