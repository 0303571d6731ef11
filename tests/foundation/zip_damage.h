#pragma once
// Zip archives damaged on purpose, byte by byte in their headers or data: shared by the unzip
// tests and the download tests, so that both refuse the same faults.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qtest {

// Damages the data of the archive's first entry in its middle (its CRC no longer fits, or it
// no longer inflates), leaving the directory intact so that the archive still opens.
inline std::string damageFirstEntry(std::string zipBytes)
{
    auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(zipBytes[at]) |
                                        static_cast<unsigned char>(zipBytes[at + 1]) << 8);
    };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    const std::size_t dataStart = 30 + u16(26) + u16(28);
    const std::size_t dataSize = u32(18);
    for (std::size_t i = dataSize / 2; i < dataSize / 2 + 8 && i < dataSize; ++i) zipBytes[dataStart + i] ^= 0x5A;
    return zipBytes;
}

// The archive's first entry declared empty (sizes 0 in its local and central headers) while its
// data and CRC stay: a reader that trusts the sizes reads nothing and calls it whole.
inline std::string declareFirstEntryEmpty(std::string zipBytes)
{
    auto zero32 = [&](std::size_t at) {
        for (std::size_t i = 0; i < 4; ++i) zipBytes[at + i] = '\0';
    };
    zero32(18);
    zero32(22);
    const std::size_t central = zipBytes.find(std::string("PK\x01\x02", 4));
    if (central != std::string::npos) {
        zero32(central + 20);
        zero32(central + 24);
    }
    return zipBytes;
}

// The archive's first entry declared to unpack to unpackedSize bytes (in its local and central
// headers) while its data stays: a bomb that hides how far it inflates.
inline std::string declareFirstEntryUnpackedSize(std::string zipBytes, std::uint32_t unpackedSize)
{
    auto put32 = [&](std::size_t at) {
        for (std::size_t i = 0; i < 4; ++i) zipBytes[at + i] = static_cast<char>(unpackedSize >> (8 * i));
    };
    put32(22);
    const std::size_t central = zipBytes.find(std::string("PK\x01\x02", 4));
    if (central != std::string::npos) put32(central + 24);
    return zipBytes;
}

} // namespace qtest
