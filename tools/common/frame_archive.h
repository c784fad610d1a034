// Frame animations for the build-time art generators: a zip archive of the frames "1.png", "2.png", ...
// stored without compression, as the skin reads them.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "canvas.h"

namespace art {

// Packs drawn frames into one archive held in memory and writes it to disk in a single step.
// saveFrameArchive encodes each canvas as a PNG, appends a local header, name and data to one
// buffer, and collects the matching directory entry in a second. The directory and the end record
// follow the last frame, since they need the offsets and the total count. The checksum and
// little-endian helpers keep the bytes the same whatever the build machine's byte order.
inline std::uint32_t archiveCrc32(const std::vector<std::uint8_t>& data)
{
    // Built on the first call and kept for later ones; entry i is the remainder of byte i after
    // eight shifts, so the loop below handles a whole byte per lookup.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const std::uint8_t b : data)
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

inline void archiveLe16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The low half goes first, so 0x04034b50 comes out as the bytes 50 4B 03 04, the mark a zip reader
// looks for.
inline void archiveLe32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    archiveLe16(out, v & 0xFFFF);
    archiveLe16(out, v >> 16);
}

// Writes the frames into folder/name; a failure is told on stderr under the tool's name.
inline bool saveFrameArchive(const std::vector<Canvas>& frames, const std::string& folder, const std::string& name,
                             const char* tool)
{
    std::vector<std::uint8_t> archive, directory;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string entry = std::to_string(i + 1) + ".png";
        const std::vector<std::uint8_t> data = frames[i].png();
        // Returning here, before the file is opened, leaves an archive already on disk untouched.
        if (data.empty()) {
            std::fprintf(stderr, "%s: cannot draw frame %zu of %s\n", tool, i + 1, name.c_str());
            return false;
        }
        const std::uint32_t crc = archiveCrc32(data), size = static_cast<std::uint32_t>(data.size());
        // Taken before the header is appended, because the directory must point at the header's
        // first byte. With a 100 byte first PNG, frame 2 starts at 30 + 5 + 100 = 135.
        const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
        archiveLe32(archive, 0x04034b50);
        archiveLe16(archive, 10);     // version needed
        archiveLe16(archive, 0);      // flags
        archiveLe16(archive, 0);      // stored
        archiveLe16(archive, 0);      // time
        // A fixed date keeps the output identical from build to build: 45 years after 1980 in the
        // top bits, then month 1 and day 1, gives 0x5A00 + 0x20 + 1.
        archiveLe16(archive, 0x5A21); // date: 2025-01-01
        archiveLe32(archive, crc);
        // Packed and unpacked size are equal because the data is stored as it is.
        archiveLe32(archive, size);
        archiveLe32(archive, size);
        archiveLe16(archive, static_cast<std::uint32_t>(entry.size()));
        archiveLe16(archive, 0);
        archive.insert(archive.end(), entry.begin(), entry.end());
        archive.insert(archive.end(), data.begin(), data.end());

        // Checksum, sizes, name and date repeat the local header and must stay equal to it.
        archiveLe32(directory, 0x02014b50);
        archiveLe16(directory, 20);
        archiveLe16(directory, 10);
        archiveLe16(directory, 0);
        archiveLe16(directory, 0);
        archiveLe16(directory, 0);
        archiveLe16(directory, 0x5A21);
        archiveLe32(directory, crc);
        archiveLe32(directory, size);
        archiveLe32(directory, size);
        archiveLe16(directory, static_cast<std::uint32_t>(entry.size()));
        archiveLe16(directory, 0);
        archiveLe16(directory, 0);
        archiveLe16(directory, 0);
        archiveLe16(directory, 0);
        archiveLe32(directory, 0);
        archiveLe32(directory, offset);
        directory.insert(directory.end(), entry.begin(), entry.end());
    }
    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(archive.size());
    archive.insert(archive.end(), directory.begin(), directory.end());
    // With no frames the archive consists of this 22 byte record alone, which is a valid empty
    // zip.
    archiveLe32(archive, 0x06054b50);
    archiveLe16(archive, 0);
    archiveLe16(archive, 0);
    archiveLe16(archive, static_cast<std::uint32_t>(frames.size()));
    archiveLe16(archive, static_cast<std::uint32_t>(frames.size()));
    archiveLe32(archive, static_cast<std::uint32_t>(directory.size()));
    archiveLe32(archive, directoryOffset);
    archiveLe16(archive, 0);
    const std::string path = folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file && std::fwrite(archive.data(), 1, archive.size(), file) == archive.size();
    // Closing comes before the test of ok, so the file is closed after a short write too, and a
    // failed final flush also counts as failure.
    if (file)
        ok = std::fclose(file) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
    return ok;
}

} // namespace art
