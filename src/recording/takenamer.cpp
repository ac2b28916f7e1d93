#include "recording/takenamer.h"

#include "base/clock.h"
#include "naming/autonames.h"
#include "settings/config.h"
#include "settings/systemhelpers.h"

#include <QFileInfo>

namespace aurevant {

namespace {

// How far a numbered name moves on past existing files before it takes a " (2)" instead.
constexpr int kMaxNumberedNameTries = 10000;

} // namespace

void TakeNamer::applySettings(const Config& settings)
{
    m_expression = settings.expression;
    m_outputFolder = settings.outputFolder;
    m_startNumber = settings.startNumber;
    m_autoName = settings.autoName;
    m_vox = settings.vox;
}

void TakeNamer::beginTake(const Config& settings, const Take& take)
{
    applySettings(settings);
    m_counter = settings.counter;
    m_take = take;
    m_replaceConfirmed = false;
}

void TakeNamer::endTake()
{
    m_take.scheduled = false;
    m_take.baseName.clear();
}

// The output folder, or the user's music folder while it does not exist; the setting keeps the
// user's choice, so recordings go back there once it is available again.
QString TakeNamer::folder()
{
    QString folder = m_outputFolder;
    if (!QFileInfo(folder).isDir()) {
        folder = musicFolder();
        if (m_reportedMissingFolder != m_outputFolder) {
            m_reportedMissingFolder = m_outputFolder;
            if (m_folderMissing)
                m_folderMissing(m_outputFolder, folder);
        }
    }
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString TakeNamer::nextPath(const QString& folder, int part, const QString& extension)
{
    m_replaceConfirmed = false;
    QString path;
    if (m_take.scheduled && !m_take.baseName.isEmpty()) {
        path = unusedFileName(folder + safeFileName(m_take.baseName) + QLatin1Char('.') + extension);
    } else if (m_autoName || m_take.scheduled || m_vox) {
        path = automaticPath(folder, extension);
    } else if (part == 0 && m_take.askedForName) {
        // The name the user chose in the save dialog, once.
        path = m_take.chosenPath;
        m_replaceConfirmed = m_take.replaceConfirmed;
        m_take.baseName = QFileInfo(path).fileName();
        m_take.askedForName = false;
    }

    // Later parts of a split recording are named after the first and always go to the output folder.
    if (part > 0 && !m_take.baseName.isEmpty()) {
        m_replaceConfirmed = false;
        path = unusedFileName(folder + safeFileName(withoutExtension(m_take.baseName)) + QStringLiteral("_part") +
            QString::number(part) + QLatin1Char('.') + extension);
    }
    return path;
}

// A numbered name goes on after the highest number the folder's names of the expression carry
// (the counter starts again with the program, and the date in a name may differ from the last
// one's), then past the files that exist; any other name gets " (2)", " (3)", ….
QString TakeNamer::automaticPath(const QString& folder, const QString& extension)
{
    const auto pathOf = [&](const QString& name) { return folder + name + QLatin1Char('.') + extension; };
    if (usesNumber(m_expression)) {
        const int highest = highestNumberInFolder(folder, m_expression);
        if (highest >= m_startNumber + m_counter)
            m_counter = highest + 1 - m_startNumber;
    }
    QString path = pathOf(nextAutomaticName());
    if (usesNumber(m_expression)) {
        for (int tries = 0; QFileInfo::exists(path) && tries < kMaxNumberedNameTries; ++tries)
            path = pathOf(nextAutomaticName());
    }
    return unusedFileName(path);
}

QString TakeNamer::nextAutomaticName()
{
    const QString eventName = m_take.scheduled ? m_take.eventName : QString();
    const NameTexts texts{eventName, m_track.title, m_track.artist};
    QString name = safeFileName(expandNameExpression(m_expression, texts, m_startNumber + m_counter, m_clock.now()));
    // Nothing left (only a track title, and nothing plays): the default expression names the file.
    if (name.isEmpty())
        name = safeFileName(expandNameExpression(Config().expression, texts, m_startNumber + m_counter, m_clock.now()));
    if (usesNumber(m_expression))
        ++m_counter;
    return name;
}

void TakeNamer::giveNumberBack()
{
    if (usesNumber(m_expression))
        --m_counter;
}

} // namespace aurevant
