#pragma once

#include <QString>

namespace aurevant {

// What the build says about the program (the top-level CMakeLists.txt is the one place for it).

// The version a.b.c.d.
inline QString programVersion()
{
    return QStringLiteral(AUREVANT_VERSION);
}

// The project's web address, with a trailing "/".
inline QString programHomepage()
{
    return QStringLiteral(AUREVANT_HOMEPAGE);
}

// The page that offers the newest version for download.
inline QString programDownloadPage()
{
    return programHomepage() + QStringLiteral("download/");
}

// Where the update check reads the newest version number, as plain text.
inline QString defaultUpdateAddress()
{
    return programHomepage() + QStringLiteral("version.txt");
}

inline QString programLicence()
{
    return QStringLiteral(AUREVANT_LICENCE);
}

} // namespace aurevant
