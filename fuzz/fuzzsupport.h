#pragma once

#include "base/messages.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace aurevant {

// A private configuration folder for the whole run, so that the loaders read and write there.
QString fuzzDataFolder();
// Writes the input as the file of that name in the data folder; its path.
QString writeInput(const char* fileName, const std::uint8_t* data, std::size_t size);

} // namespace aurevant
