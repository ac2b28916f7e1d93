#include "app/translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace aurevant {

Translation::Translation()
{
    // QLocale() follows LANGUAGE, LC_ALL, LC_MESSAGES and LANG; a language without a file
    // leaves the English texts.
    const QLocale locale;
    (void)m_program.load(locale, QStringLiteral("aurevant"), QStringLiteral("_"), QStringLiteral(":/i18n"));
    (void)m_qt.load(
        locale, QStringLiteral("qtbase"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

void Translation::install()
{
    if (!m_qt.isEmpty())
        QCoreApplication::installTranslator(&m_qt);
    if (!m_program.isEmpty())
        QCoreApplication::installTranslator(&m_program);
}

QString Translation::translate(const char* context, const char* text) const
{
    const QString translated = m_program.translate(context, text);
    return translated.isEmpty() ? QString::fromUtf8(text) : translated;
}

} // namespace aurevant
