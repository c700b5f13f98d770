/*
 * Shortens a 64-bit ELF file in place to a share of the offset where its furthest PT_LOAD segment
 * ends, found by walking the program headers.
 */
#include "testsupport/ModuleFiles.h"

#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace Veltrix::TestSupport
{
void CutInsideLoadedSegments(const std::string& path, double fraction)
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
        // Counts p_filesz rather than p_memsz, because zero-filled memory such as .bss takes no
        // bytes in the file.
        if (segment.p_type == PT_LOAD)
            end = std::max<std::uint64_t>(end, segment.p_offset + segment.p_filesz);
    }
    if (end == 0)
        throw std::runtime_error(path + ": no loaded segment");
    in.close();
    // Segments ending at byte 12288 and a fraction of 0.5 leave 6144 bytes; the cast drops a
    // fractional byte.
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(static_cast<double>(end) * fraction));
}
} // namespace Veltrix::TestSupport
