// The built-in firmware: the 64 KB image of the locked first flash block,
// assembled from firmware/*.asm at build time.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr std::size_t FirmwareROMSize = 65536;
extern const uint8_t FirmwareROM[FirmwareROMSize];
