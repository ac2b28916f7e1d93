#pragma once

#include <QString>
#include <QTranslator>

namespace aurevant {

// The program's texts and Qt's own in the user's language, where there is a translation for it.
// Loaded before the application object exists, because the command line's help and mistakes are
// printed before it; installed once it exists. Lives in the main thread for the whole run.
class Translation {
public:
    Translation();

    // From here on tr() and QCoreApplication::translate use the translations; needs the
    // application object.
    void install();

    // For the texts printed before the application object exists: the translation of text in
    // context, or text itself.
    QString translate(const char* context, const char* text) const;

private:
    QTranslator m_program;
    QTranslator m_qt;
};

} // namespace aurevant
