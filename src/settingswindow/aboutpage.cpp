/*
 * Builds the whole page in the constructor and keeps no state of its own: texts from the program
 * information, one link and one button. Both actions leave the page. A click on the link goes to
 * the function that the creator passed in, and a click on the button becomes the signal
 * updateCheckRequested, so what follows is decided outside.
 */
#include "settingswindow/aboutpage.h"

#include "base/programinfo.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace aurevant {

AboutPage::AboutPage(const std::function<void(const QUrl&)>& openUrl, QWidget* parent) : QWidget(parent)
{
    auto* name = new QLabel(QStringLiteral("Aurevant"));
    QFont nameFont = name->font();
    nameFont.setBold(true);
    // Relative to the desktop's own font: 10 points become 16.
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.6);
    name->setFont(nameFont);
    name->setForegroundRole(QPalette::Link);

    auto* version = new QLabel(tr("Version: %1").arg(programVersion()));
    version->setObjectName(QStringLiteral("version"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Escaped because the label reads the text as HTML; %1 stands twice, as the link's target and
    // as its visible text.
    auto* website = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(programHomepage().toHtmlEscaped()));
    website->setObjectName(QStringLiteral("website"));
    website->setTextFormat(Qt::RichText);
    website->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label does not open links itself, it only reports them. The lambda holds a copy of
    // openUrl, as the reference need not outlive the constructor.
    connect(website, &QLabel::linkActivated, this, [openUrl](const QString& link) { openUrl(QUrl(link)); });

    auto* licence = new QLabel(programLicence());
    licence->setWordWrap(true);

    auto* check = new QPushButton(tr("Check for Updates!"));
    check->setObjectName(QStringLiteral("checkForUpdatesButton"));
    connect(check, &QPushButton::clicked, this, &AboutPage::updateCheckRequested);

    auto* facts = new QFormLayout;
    facts->addRow(tr("Web-site:"), website);
    facts->addRow(tr("Licence:"), licence);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(name);
    layout->addWidget(version);
    layout->addLayout(facts);
    layout->addWidget(check, 0, Qt::AlignLeft);
    layout->addStretch();
}

} // namespace aurevant
