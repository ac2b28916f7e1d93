/*
 * Shows the notices of a NoticeBoard as one line of text cut to the width at hand, with the full
 * texts in the tooltip. Each change of the board and each resize runs showNewest(), which rebuilds
 * text, colour, action and tooltip from the board and takes the front notice as the newest. The
 * buttons only call the board, and the line follows when the board reports a change. The one state
 * kept here is the set of ids whose dismissal timer is running.
 */
#include "mainwindow/noticeline.h"

#include "notices/noticeboard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

namespace aurevant {

namespace {

// A notice of something done stays this long on its own.
constexpr int kDoneShownMs = 8000;

QColor colourOf(const NoticeBoard::Notice& notice)
{
    // The topic is tested before the icon, so a done notice is neutral whatever icon it carries.
    if (notice.topic == NoticeLine::kDoneTopic)
        return QColor(215, 222, 228);
    switch (notice.icon) {
    case UserMessages::Icon::Error:
        return QColor(255, 110, 100);
    case UserMessages::Icon::Warning:
        return QColor(255, 200, 90);
    default:
        return QColor(150, 210, 245);
    }
}

// The text within `width`. A path in it (to its end) loses the middle of its folders first, then
// its folders and the middle of its file name, so that what is said of it and which file it is
// stay; a text without one, or whose words before it do not fit, loses its middle.
QString fitted(const QString& text, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // A slash begins a path only at the start of the text or after white space, a quote or an
    // opening bracket; the one in "and/or" does not count. Group 1 is the slash itself, where the
    // text is split.
    static const QRegularExpression pathStart(QStringLiteral("(?:^|[\\s\"\u201e\u201c'(])(/)"));
    const QRegularExpressionMatch match = pathStart.match(text);
    if (match.hasMatch()) {
        const QString before = text.left(match.capturedStart(1));
        const QString path = text.mid(match.capturedStart(1));
        const int room = width - metrics.horizontalAdvance(before);
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const QString name = path.mid(slash);
        // The file name keeps its full width and the folders get the rest: of 300 pixels, with 80
        // for the words before and 100 for the name, 120 are left. A path such as "/a.wav" has its
        // only slash at 0 and so no folders to shorten.
        const int folderRoom = room - metrics.horizontalAdvance(name);
        if (slash > 0 && folderRoom >= metrics.horizontalAdvance(QStringLiteral("/\u2026")))
            return before + metrics.elidedText(path.left(slash), Qt::ElideMiddle, folderRoom) + name;
        const QString folders = QStringLiteral("\u2026");
        // The name is shortened only while about twelve average characters remain for it; with
        // less room the whole text loses its middle.
        if (slash >= 0 && room - metrics.horizontalAdvance(folders) >= metrics.averageCharWidth() * 12)
            return before + folders +
                metrics.elidedText(name, Qt::ElideMiddle, room - metrics.horizontalAdvance(folders));
    }
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}

QString oneLine(const NoticeBoard::Notice& notice, bool withCaption = true)
{
    const QString first = notice.text.section(QRegularExpression(QStringLiteral("[\r\n]+")), 0, 0);
    return notice.caption.isEmpty() || !withCaption ? first : notice.caption + QStringLiteral(": ") + first;
}

} // namespace

NoticeLine::NoticeLine(NoticeBoard& board, QWidget* parent)
    : QWidget(parent), m_board(board), m_text(new QLabel(this)), m_action(new QToolButton(this)),
      m_dismiss(new QToolButton(this))
{
    setObjectName(QStringLiteral("noticeLine"));
    setFocusPolicy(Qt::NoFocus);
    // A child widget does not fill its background by default, and the Window colour set below
    // would not show.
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
    m_action->setObjectName(QStringLiteral("noticeAction"));
    m_action->setAutoRaise(true);
    m_action->setFocusPolicy(Qt::NoFocus);
    m_action->hide();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 2, 0);
    layout->setSpacing(4);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_action);
    layout->addWidget(m_dismiss);
    // The front notice is looked up at the click, when the board may have become empty.
    connect(m_dismiss, &QToolButton::clicked, this, [this] {
        if (!m_board.notices().empty())
            m_board.dismiss(m_board.notices().front().id);
    });
    connect(m_action, &QToolButton::clicked, this, [this] {
        if (!m_board.notices().empty())
            m_board.runAction(m_board.notices().front().id);
    });
    connect(&m_board, &NoticeBoard::changed, this, &NoticeLine::showNewest);
    // The signal tells only of later changes; this shows what the board already holds.
    showNewest();
}

void NoticeLine::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    showNewest();
}

void NoticeLine::showNewest()
{
    const auto& notices = m_board.notices();
    for (const NoticeBoard::Notice& notice : notices) {
        // insert() tells whether the id is new, so a notice gets one timer however often a change
        // or a resize brings it past here.
        if (notice.topic == kDoneTopic && m_timedDone.insert(notice.id).second) {
            // The id is captured by value, as the reference to the notice does not outlive the
            // loop. With this object as context, the timer does not fire once the line is
            // destroyed.
            QTimer::singleShot(kDoneShownMs, this, [this, id = notice.id] {
                m_timedDone.erase(id);
                m_board.dismiss(id);
            });
        }
    }
    setVisible(!notices.empty());
    if (notices.empty())
        return;
    const NoticeBoard::Notice& newest = notices.front();
    m_action->setText(newest.actionText);
    m_action->setVisible(!newest.actionText.isEmpty());
    const QString count = notices.size() > 1 ? QStringLiteral("(%1) ").arg(notices.size()) : QString();
    // The line's own width stands in while the label has none.
    const int room = m_text->width() > 0 ? m_text->width() : width();
    QString text = count + oneLine(newest);
    // Where the whole does not fit, the caption goes first: the tooltip has it.
    if (m_text->fontMetrics().horizontalAdvance(text) > room)
        text = count + oneLine(newest, false);
    m_text->setText(fitted(text, m_text->fontMetrics(), room));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, colourOf(newest));
    m_text->setPalette(palette);
    QStringList all;
    for (const NoticeBoard::Notice& notice : notices) {
        QString entry = QLocale().toString(notice.time.time(), QLocale::ShortFormat) + QStringLiteral("  ");
        if (!notice.caption.isEmpty())
            entry += notice.caption + QStringLiteral("\n");
        entry += QString(notice.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        all << entry;
    }
    setToolTip(all.join(QStringLiteral("\n\n")));
    // Puts the line above sibling widgets that overlap it.
    raise();
}

} // namespace aurevant
