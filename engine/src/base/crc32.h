#pragma once
// CRC-32 as used by zlib, PNG and ZIP (reflected polynomial 0xEDB88320, initial value and final
// XOR 0xFFFFFFFF).
#include <cstddef>
#include <cstdint>
#include <span>

namespace kindra {

std::uint32_t crc32(std::span<const std::uint8_t> bytes);
// Continues a checksum over more bytes: crc32Update(crc32(a), b) == crc32(a followed by b).
// Start with crc = 0.
std::uint32_t crc32Update(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace kindra
