/*
 * Draws the glyph for the current state and reports left clicks through clicked. A click leaves
 * the state alone; it changes only through setState, which setChecked also uses before rebuilding
 * the tooltip.
 */
#include "controls/toggleindicator.h"

#include <QMouseEvent>
#include <QPainter>

namespace aurevant {

ToggleIndicator::ToggleIndicator(QWidget* parent) : QWidget(parent)
{
    resize(23, 17);
}

void ToggleIndicator::setCheckedGlyph(const QImage& glyph)
{
    m_checkedGlyph = glyph;
    resize(glyph.deviceIndependentSize().toSize());
    update();
}

void ToggleIndicator::setUncheckedGlyph(const QImage& glyph)
{
    m_uncheckedGlyph = glyph;
    update();
}

void ToggleIndicator::setChecked(bool checked)
{
    setState(checked ? State::Checked : State::Unchecked);
    showToolTip();
}

void ToggleIndicator::setDetail(const QString& detail)
{
    m_detail = detail;
    showToolTip();
}

void ToggleIndicator::showToolTip()
{
    // Greyed counts as off here, and a hint set through setHint appears at the next setChecked or
    // setDetail.
    QString tip = m_hint + (m_state == State::Checked ? tr(":ON") : tr(":OFF"));
    if (!m_detail.isEmpty())
        tip += QLatin1Char('\n') + m_detail;
    setToolTip(tip);
}

void ToggleIndicator::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    update();
}

void ToggleIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Greyed draws nothing, so the background stays visible.
    if (m_state == State::Checked)
        painter.drawImage(0, 0, m_checkedGlyph);
    else if (m_state == State::Unchecked)
        painter.drawImage(0, 0, m_uncheckedGlyph);
}

void ToggleIndicator::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press makes Qt send the release here even when the pointer has left, hence the
    // rect test there.
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void ToggleIndicator::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    else
        QWidget::mouseReleaseEvent(event);
}

} // namespace aurevant
