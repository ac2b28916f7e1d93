/*
 * Turns the notice board's list into a one-line strip with a tooltip and a dismiss button. The
 * board holds the only state: a click asks it to dismiss the front notice, and its change signal
 * makes the strip rebuild text, colour, tooltip and visibility from the list. The board is held by
 * reference, so it must outlive the strip's use of it.
 */
#include "mainwindow/noticeline.h"

#include "notices/noticeboard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QToolButton>

namespace aurevant {

namespace {

QColor colourOf(UserMessages::Icon icon)
{
    switch (icon) {
    case UserMessages::Icon::Error:
        return QColor(255, 110, 100);
    case UserMessages::Icon::Warning:
        return QColor(255, 200, 90);
    default:
        return QColor(200, 220, 235);
    }
}

// A run of line breaks counts as one separator, so caption "Disk" with text "Full\r\nStopped"
// gives "Disk: Full".
QString oneLine(const NoticeBoard::Notice& notice)
{
    const QString first = notice.text.section(QRegularExpression(QStringLiteral("[\r\n]+")), 0, 0);
    return notice.caption.isEmpty() ? first : notice.caption + QStringLiteral(": ") + first;
}

} // namespace

NoticeLine::NoticeLine(NoticeBoard& board, QWidget* parent)
    : QWidget(parent), m_board(board), m_text(new QLabel(this)), m_dismiss(new QToolButton(this))
{
    setObjectName(QStringLiteral("noticeLine"));
    setFocusPolicy(Qt::NoFocus);
    // A plain child widget paints no background of its own, so without this the palette's Window
    // colour below would not appear.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(20, 24, 30, 235));
    setPalette(palette);
    m_text->setObjectName(QStringLiteral("noticeText"));
    m_dismiss->setObjectName(QStringLiteral("noticeDismiss"));
    m_dismiss->setText(QStringLiteral("\u00d7"));
    m_dismiss->setToolTip(tr("Dismiss this message"));
    m_dismiss->setAutoRaise(true);
    m_dismiss->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 2, 0);
    layout->setSpacing(4);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_dismiss);
    connect(m_dismiss, &QToolButton::clicked, this, [this] {
        // Calling front() on an empty list is undefined, hence the check.
        if (!m_board.notices().empty())
            m_board.dismiss(m_board.notices().front().id);
    });
    connect(&m_board, &NoticeBoard::changed, this, &NoticeLine::showNewest);
    // The signal reports later changes only; notices already on the board need this first call.
    showNewest();
}

void NoticeLine::showNewest()
{
    const auto& notices = m_board.notices();
    setVisible(!notices.empty());
    if (notices.empty())
        return;
    const NoticeBoard::Notice& newest = notices.front();
    QString text = oneLine(newest);
    // Added before the text is shortened: eliding cuts at the right, so a leading "(3) " stays
    // readable.
    if (notices.size() > 1)
        text = QStringLiteral("(%1) ").arg(notices.size()) + text;
    m_text->setText(
        m_text->fontMetrics().elidedText(text, Qt::ElideRight, m_text->width() > 0 ? m_text->width() : width()));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, colourOf(newest.icon));
    m_text->setPalette(palette);
    QStringList all;
    for (const NoticeBoard::Notice& notice : notices) {
        QString entry = QLocale().toString(notice.time.time(), QLocale::ShortFormat) + QStringLiteral("  ");
        if (!notice.caption.isEmpty())
            entry += notice.caption + QStringLiteral("\n");
        // Works on a copy, because replace() changes the string in place and the notice belongs to
        // the board.
        entry += QString(notice.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        all << entry;
    }
    setToolTip(all.join(QStringLiteral("\n\n")));
    raise();
}

} // namespace aurevant
