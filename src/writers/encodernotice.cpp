/*
 * Shows an encoder message once; without a message target the report still counts as made.
 */
#include "writers/encodernotice.h"

#include "base/messages.h"

namespace aurevant {

void EncoderNotice::report()
{
    if (m_reported)
        return;
    m_reported = true;
    if (m_messages)
        m_messages->showMessage(UserMessages::Icon::Information, QStringLiteral("Error!"), m_text);
}

} // namespace aurevant
