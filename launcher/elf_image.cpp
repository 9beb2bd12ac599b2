/*
 * Finds where an ELF64 image ends in a file, so data appended after it can be found. elfImageEnd
 * checks the file header. It then takes the furthest byte covered by that header, by the program
 * and section header tables, by each segment's file part, and by each section that takes up file
 * space.
 */
#include "launcher/elf_image.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <unistd.h>
#include <vector>

namespace lumo::launcher {

namespace {

// Loops on pread until the whole range is read; end of file or an error gives false, so a cut-off
// table fails the lookup.
bool readAt(int descriptor, void* buffer, std::size_t size, std::uint64_t offset) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t got = ::pread(descriptor, bytes, size, static_cast<off_t>(offset));
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

} // namespace

std::optional<std::uint64_t> elfImageEnd(int descriptor) {
    Elf64_Ehdr header;
    // The tables are read straight into Elf64 structs, so only 64-bit images with the matching
    // entry sizes pass; the section entry size is checked only when there are sections.
    if (!readAt(descriptor, &header, sizeof(header), 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr) ||
        (header.e_shnum > 0 && header.e_shentsize != sizeof(Elf64_Shdr)))
        return std::nullopt;
    std::uint64_t end = sizeof(header);
    end = std::max<std::uint64_t>(end, header.e_phoff +
                                           std::uint64_t(header.e_phnum) * sizeof(Elf64_Phdr));
    end = std::max<std::uint64_t>(end, header.e_shoff +
                                           std::uint64_t(header.e_shnum) * sizeof(Elf64_Shdr));

    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (!segments.empty() &&
        !readAt(descriptor, segments.data(), segments.size() * sizeof(Elf64_Phdr), header.e_phoff))
        return std::nullopt;
    for (const Elf64_Phdr& segment : segments)
        end = std::max<std::uint64_t>(end, segment.p_offset + segment.p_filesz);

    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!sections.empty() &&
        !readAt(descriptor, sections.data(), sections.size() * sizeof(Elf64_Shdr), header.e_shoff))
        return std::nullopt;
    // NOBITS sections occupy memory but no file bytes, so their size would place the end too far.
    for (const Elf64_Shdr& section : sections)
        if (section.sh_type != SHT_NOBITS)
            end = std::max<std::uint64_t>(end, section.sh_offset + section.sh_size);
    return end;
}

} // namespace lumo::launcher
