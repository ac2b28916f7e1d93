/*
 * Edits the global key combinations, one field per command, and writes every accepted change
 * straight into the settings record. The command's number is the shared index of its name, its
 * editor and its stored text. Edits end in store(), which trims, compares and signals, while
 * load() goes the other way and fills the editors with their signals blocked.
 */
#include "settingswindow/shortcutspage.h"

#include "settings/config.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace aurevant {

namespace {

// One combination per command: the first one typed finishes the edit, so the field never waits
// for a second one ("Ctrl+Alt+9, ...").
class OneCombinationEdit : public QKeySequenceEdit {
protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The base class records the key first; what follows works on its result.
        QKeySequenceEdit::keyPressEvent(event);
        // Nothing is recorded yet, for instance while only Ctrl is held down.
        if (keySequence().isEmpty())
            return;
        // Setting the sequence also ends the base class's wait for a further combination. It does
        // not emit editingFinished, so that is done by hand below.
        setKeySequence(QKeySequence(keySequence()[0]));
        emit editingFinished();
    }
};

// The order is that of the command numbers. A further command without a name here would leave a
// null pointer at the end of the array. The translation context is spelled out because the array
// stands outside the class whose tr() looks the names up.
constexpr std::array<const char*, kHotkeyCommands> kCommandNames{QT_TRANSLATE_NOOP("aurevant::ShortcutsPage", "Record"),
    QT_TRANSLATE_NOOP("aurevant::ShortcutsPage", "Pause"), QT_TRANSLATE_NOOP("aurevant::ShortcutsPage", "Stop"),
    QT_TRANSLATE_NOOP("aurevant::ShortcutsPage", "Settings"), QT_TRANSLATE_NOOP("aurevant::ShortcutsPage", "Help"),
    QT_TRANSLATE_NOOP("aurevant::ShortcutsPage", "Records list"), QT_TRANSLATE_NOOP("aurevant::ShortcutsPage", "Play"),
    QT_TRANSLATE_NOOP("aurevant::ShortcutsPage", "Save the last minutes"),
    QT_TRANSLATE_NOOP("aurevant::ShortcutsPage", "Mark")};

} // namespace

ShortcutsPage::ShortcutsPage(Config& config, QWidget* parent) : QWidget(parent), m_config(config)
{
    m_enabled = new QCheckBox(tr("Global shortcuts"));
    m_enabled->setObjectName(QStringLiteral("globalShortcuts"));
    m_enabled->setToolTip(tr("The combinations below work in any application, not only in this window"));
    // clicked comes from the user alone, so setChecked() in load() neither stores nor signals. The
    // box says the opposite of the stored flag: ticked means hotkeysDisabled is false.
    connect(m_enabled, &QCheckBox::clicked, this, [this](bool on) {
        m_config.hotkeysDisabled = !on;
        emit hotkeysDisabledChanged(!on);
    });

    auto* list = new QGroupBox(tr("Combinations"));
    auto* form = new QFormLayout(list);
    for (int i = 0; i < kHotkeyCommands; ++i) {
        auto* editor = new OneCombinationEdit;
        editor->setObjectName(QStringLiteral("shortcut-") + QLatin1String(kShortcutNames[static_cast<std::size_t>(i)]));
        editor->setClearButtonEnabled(true);
        connect(editor, &QKeySequenceEdit::editingFinished, this, [this, i] { store(i); });
        // The clear button empties the field without finishing the edit.
        connect(editor, &QKeySequenceEdit::keySequenceChanged, this, [this, i](const QKeySequence& keys) {
            if (keys.isEmpty())
                store(i);
        });
        m_editors[static_cast<std::size_t>(i)] = editor;
        form->addRow(tr(kCommandNames[static_cast<std::size_t>(i)]), editor);
    }
    auto* defaults = new QPushButton(tr("&Defaults"));
    defaults->setObjectName(QStringLiteral("shortcutDefaults"));
    defaults->setAutoDefault(false);
    connect(defaults, &QPushButton::clicked, this, &ShortcutsPage::restoreDefaults);
    form->addRow(QString(), defaults);

    m_mechanism = new QLabel;
    m_mechanism->setObjectName(QStringLiteral("shortcutMechanism"));
    m_mechanism->setWordWrap(true);
    auto* windowKeys = new QLabel(
        tr("In the main window: R records, U pauses, S stops, P plays, M marks and L saves the last minutes."));
    windowKeys->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_enabled);
    layout->addWidget(list);
    layout->addWidget(m_mechanism);
    layout->addWidget(windowKeys);
    layout->addStretch();
}

void ShortcutsPage::load()
{
    m_enabled->setChecked(!m_config.hotkeysDisabled);
    for (int i = 0; i < kHotkeyCommands; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // If a stored text gives no keys, the emptied editor would otherwise call store() and
        // overwrite that text in the record.
        const QSignalBlocker quiet(m_editors[at]);
        m_editors[at]->setKeySequence(QKeySequence::fromString(m_config.shortcuts[at], QKeySequence::PortableText));
    }
}

void ShortcutsPage::setMechanism(const QString& text)
{
    m_mechanism->setText(text);
}

// One combination per command: what was typed after the first one is dropped.
void ShortcutsPage::store(int command)
{
    const auto at = static_cast<std::size_t>(command);
    QKeySequence keys = m_editors[at]->keySequence();
    // With "Ctrl+Alt+9, Ctrl+B" in the field, the field and the record both end up with
    // "Ctrl+Alt+9". The blocker keeps the correction from being handled as another edit.
    if (keys.count() > 1) {
        keys = QKeySequence(keys[0]);
        const QSignalBlocker quiet(m_editors[at]);
        m_editors[at]->setKeySequence(keys);
    }
    const QString text = keys.toString(QKeySequence::PortableText);
    // One edit can arrive here more than once, through editingFinished and through the emptied
    // field; only the first arrival differs from the record and is told.
    if (text == m_config.shortcuts[at])
        return;
    m_config.shortcuts[at] = text;
    emit shortcutsChanged();
}

void ShortcutsPage::restoreDefaults()
{
    if (m_config.shortcuts == defaultShortcuts())
        return;
    m_config.shortcuts = defaultShortcuts();
    // The editors are refilled with their signals blocked, so listeners hear of the whole set once
    // and not once per command.
    load();
    emit shortcutsChanged();
}

} // namespace aurevant
