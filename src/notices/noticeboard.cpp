/*
 * Keeps the notices newest first and emits changed after an alteration, so that a view can read
 * notices() again. Both forms of post go through the first, which also decides whether the desktop
 * is told. runAction, dismiss and dismissTopic take notices out again.
 */
#include "notices/noticeboard.h"

#include "notices/desktopnotifier.h"

#include <algorithm>

namespace aurevant {

NoticeBoard::NoticeBoard(QObject* parent) : QObject(parent)
{ }

void NoticeBoard::setDesktopNotifier(DesktopNotifier* notifier, std::function<bool()> windowUnseen)
{
    m_notifier = notifier;
    m_windowUnseen = std::move(windowUnseen);
}

std::uint64_t NoticeBoard::post(
    UserMessages::Icon icon, const QString& caption, const QString& text, const QString& topic)
{
    // A topic already told is not told the desktop again: its notice only gets the newer words.
    const bool toldBefore =
        !topic.isEmpty() && std::erase_if(m_notices, [&](const Notice& notice) { return notice.topic == topic; }) > 0;
    // A replacement gets a new id as well, so the id of the notice it replaced no longer finds
    // anything.
    const std::uint64_t id = m_nextId++;
    m_notices.insert(m_notices.begin(), Notice{id, icon, caption, text, QDateTime::currentDateTime(), topic, {}, {}});
    // Needs both the notifier and the check from setDesktopNotifier; until they are set, notices
    // stay on the board alone.
    if (!toldBefore && m_notifier && m_windowUnseen && m_windowUnseen())
        m_notifier->notify(caption, text);
    emit changed();
    return id;
}

std::uint64_t NoticeBoard::post(UserMessages::Icon icon, const QString& caption, const QString& text,
    const QString& actionText, std::function<void()> action)
{
    const std::uint64_t id = post(icon, caption, text);
    // The notice just posted is at the front. The first changed went out without its action, hence
    // the second one below.
    m_notices.front().actionText = actionText;
    m_notices.front().action = std::move(action);
    emit changed();
    return id;
}

void NoticeBoard::runAction(std::uint64_t id)
{
    const auto found =
        std::find_if(m_notices.begin(), m_notices.end(), [id](const Notice& notice) { return notice.id == id; });
    if (found == m_notices.end())
        return;
    // The action may post again, which would move the notice.
    const std::function<void()> action = std::move(found->action);
    // Removed before the action runs, so a second call with the same id finds nothing and the
    // action runs once.
    m_notices.erase(found);
    emit changed();
    if (action)
        action();
}

void NoticeBoard::dismiss(std::uint64_t id)
{
    if (std::erase_if(m_notices, [id](const Notice& notice) { return notice.id == id; }) > 0)
        emit changed();
}

void NoticeBoard::dismissTopic(const QString& topic)
{
    if (std::erase_if(m_notices, [&](const Notice& notice) { return notice.topic == topic; }) > 0)
        emit changed();
}

} // namespace aurevant
