#pragma once

#include <QImage>
#include <QWidget>

namespace aurevant {

// A two-state picture indicator whose hint ends in ":ON" or ":OFF", with an optional second line
// below. Owns its two glyphs; user-interface thread.
class ToggleIndicator : public QWidget {
    Q_OBJECT
public:
    enum class State { Unchecked, Checked, Greyed };

    explicit ToggleIndicator(QWidget* parent = nullptr);

    // Glyphs in device pixels with their device pixel ratio set; the checked one sizes the control.
    void setCheckedGlyph(const QImage& glyph);
    void setUncheckedGlyph(const QImage& glyph);
    void setHint(const QString& hint) { m_hint = hint; }
    QString hint() const { return m_hint; }
    // A line below the state in the tooltip; empty for none.
    void setDetail(const QString& detail);
    void setChecked(bool checked);
    bool checked() const { return m_state == State::Checked; }
    void setState(State state);
    State state() const { return m_state; }

signals:
    // A left click: pressed and released over the indicator.
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showToolTip();

    QImage m_checkedGlyph, m_uncheckedGlyph;
    QString m_hint;
    QString m_detail;
    State m_state = State::Unchecked;
};

} // namespace aurevant
