#pragma once

#include <QString>

#include <stdexcept>

namespace aurevant {

struct Config;
class UserMessages;

// The per-user data folder holding the settings, schedule and naming files, with a trailing "/".
QString dataFolderPath();

// Fills `config` from the file of that name in the data folder (created when missing). A missing
// file gives the defaults silently; a damaged one gives a message, is kept as "<name>.bad" (older
// copies move to ".bad.1", ...), is deleted and gives the defaults. Never raises.
void loadSettings(const QString& fileName, Config& config, UserMessages& messages);

class SettingsSaveError : public std::runtime_error {
public:
    explicit SettingsSaveError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message)
    { }
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Writes `config` to the file of that name in the data folder, replacing the old file only once
// the new one is complete. Raises SettingsSaveError when it cannot.
void saveSettings(const QString& fileName, const Config& config);

} // namespace aurevant
