#pragma once

#include "base/messages.h"

#include <QString>

#include <cstddef>
#include <cstdint>

// Loading a file shows a message when it is damaged; the fuzzers look only for crashes and stalls.
class QuietMessages final : public UserMessages {
public:
    void showMessage(Icon, const QString&, const QString&) override { }
    bool askYesNo(Icon, const QString&, const QString&) override { return false; }
};

// A private configuration folder for the whole run, so that the loaders read and write there.
QString fuzzDataFolder();
// Writes the input as the file of that name in the data folder; its path.
QString writeInput(const char* fileName, const std::uint8_t* data, std::size_t size);
