/*
 * Lets the user edit the name expression and the start number in a modal dialog, with an example
 * that follows each edit. The edits stay in the widgets until accept() has checked them; it then
 * writes expression, number and, where needed, the counter to the shared record and extends the
 * shared list of expressions. Cancel leaves both untouched. startNumber() parses the number for
 * the example as well as for accept(), so the two agree on what is valid.
 */
#include "settingswindow/namingruleswindow.h"

#include "base/clock.h"
#include "base/messages.h"
#include "naming/autonames.h"
#include "settings/config.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace aurevant {

namespace {

// Marked for translation here but translated by tr() at the point of use, because these constants
// are initialised before a translator can be installed.
const char* const kTitle = QT_TRANSLATE_NOOP("aurevant::NamingRulesWindow", "Naming Rules");
const char* const kExampleEvent = QT_TRANSLATE_NOOP("aurevant::NamingRulesWindow", "My scheduled record");
const char* const kExampleTitle = QT_TRANSLATE_NOOP("aurevant::NamingRulesWindow", "Song title");
const char* const kExampleArtist = QT_TRANSLATE_NOOP("aurevant::NamingRulesWindow", "Artist");
// Applied to the expression as typed, before variables are expanded. The slash is among them, so
// an expression cannot name a subfolder: "radio/YY" is refused.
const QString kIllegalCharacters = QStringLiteral("\\/:*?\"<>|");

bool containsIllegalCharacter(const QString& expression)
{
    return std::any_of(
        kIllegalCharacters.begin(), kIllegalCharacters.end(), [&](QChar c) { return expression.contains(c); });
}

} // namespace

NamingRulesWindow::NamingRulesWindow(
    Config& config, QStringList& expressions, const Clock& clock, UserMessages& messages, QWidget* parent)
    : QDialog(parent), m_config(config), m_expressions(expressions), m_clock(clock), m_messages(messages)
{
    setWindowTitle(tr(kTitle));
    setModal(true);
    // "&Ok" keeps, Cancel and Esc discard; there is no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    m_expression = new QComboBox;
    m_expression->setObjectName(QStringLiteral("expression"));
    m_expression->setEditable(true);
    // Pressing Enter must not add the text to the list; accept() does that once the expression has
    // passed its checks.
    m_expression->setInsertPolicy(QComboBox::NoInsert);
    m_expression->setMinimumContentsLength(28);
    m_expression->addItems(m_expressions);
    // Sorts the box's own items; the caller's list keeps its order.
    m_expression->model()->sort(0);
    // Comes after filling and sorting, which can select an item and put its text in the edit
    // field.
    m_expression->setEditText(m_config.expression);

    m_startNumber = new QLineEdit(QString::number(m_config.startNumber));
    m_startNumber->setObjectName(QStringLiteral("startNumber"));
    // A validator, not a key filter: pasted text passes through it too.
    m_startNumber->setValidator(new QIntValidator(0, kMaxStartNumber, m_startNumber));

    auto* variables = new QGroupBox(tr("You may use these variables:"));
    auto* variableList = new QFormLayout(variables);
    // QT_TR_NOOP marks each text for the translation tools, and tr() looks it up inside the loop.
    for (const char* text : {QT_TR_NOOP("YY - current year"), QT_TR_NOOP("MM - current month"),
             QT_TR_NOOP("DD - current day"), QT_TR_NOOP("YS - last two digits of current year"),
             QT_TR_NOOP("MN - current month number"), QT_TR_NOOP("DW - current day of week"),
             QT_TR_NOOP("HH - current hour"), QT_TR_NOOP("NN - current minutes"), QT_TR_NOOP("SS - current seconds")})
        variableList->addRow(new QLabel(tr(text)));
    variableList->addRow(new QLabel(tr("NUM - incremental numbers started from:")), m_startNumber);
    variableList->addRow(new QLabel(tr("EVENT - scheduler's event name")));
    variableList->addRow(new QLabel(tr("TITLE - title of the track the player plays")));
    variableList->addRow(new QLabel(tr("ARTIST - artist of the track the player plays")));

    m_example = new QLabel;
    m_example->setObjectName(QStringLiteral("example"));
    m_example->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* defaultButton = new QPushButton(tr("Default"));
    defaultButton->setObjectName(QStringLiteral("defaultButton"));
    auto* testButton = new QPushButton(tr("Test"));
    testButton->setObjectName(QStringLiteral("testButton"));
    auto* okButton = new QPushButton(tr("&Ok"));
    okButton->setObjectName(QStringLiteral("okButton"));
    // Enter in the dialog presses this button.
    okButton->setDefault(true);
    connect(defaultButton, &QPushButton::clicked, this, &NamingRulesWindow::loadDefault);
    connect(testButton, &QPushButton::clicked, this, &NamingRulesWindow::showExample);
    // Connected once m_example exists, because showExample() writes to it. The fields were filled
    // earlier without a signal reaching it, so the constructor calls it once at its end.
    connect(m_expression, &QComboBox::editTextChanged, this, &NamingRulesWindow::showExample);
    connect(m_startNumber, &QLineEdit::textChanged, this, &NamingRulesWindow::showExample);
    connect(okButton, &QPushButton::clicked, this, &NamingRulesWindow::accept);
    auto* cancelButton = new QPushButton(tr("Cancel"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(cancelButton, &QPushButton::clicked, this, &NamingRulesWindow::reject);

    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(m_expression);
    pageLayout->addWidget(variables);
    pageLayout->addWidget(m_example);
    auto* tabs = new QTabWidget;
    tabs->addTab(page, tr("Expression"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(defaultButton);
    buttons->addWidget(testButton);
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    showExample();
}

// Changes the edit field alone. The example follows through editTextChanged, and the record keeps
// its old expression until Ok.
void NamingRulesWindow::loadDefault()
{
    m_expression->setEditText(QLatin1String(kDefaultExpression));
}

// The validator restricts typing but still lets the field be empty or hold an unfinished entry, so
// text and range are tested again. "007" gives 7 and an empty field gives nullopt. 0 is a valid
// result: callers must test the optional, not the number.
std::optional<int> NamingRulesWindow::startNumber() const
{
    bool ok = false;
    const int number = m_startNumber->text().toInt(&ok, 10);
    if (!ok || number < 0 || number > kMaxStartNumber)
        return std::nullopt;
    return number;
}

void NamingRulesWindow::showExample()
{
    // While the number is invalid, for example with the field just emptied, the last good example
    // stays.
    const std::optional<int> number = startNumber();
    if (!number)
        return;
    // Uses sample texts for event, title and artist, the entered start number and the present
    // time. The ".mp3" ending is fixed, whatever codec is set.
    m_example->setText(
        tr("For example: %1")
            .arg(expandNameExpression(m_expression->currentText(),
                     NameTexts{tr(kExampleEvent), tr(kExampleTitle), tr(kExampleArtist)}, *number, m_clock.now()) +
                QStringLiteral(".mp3")));
}

// All checks come before the first assignment. A failed one shows a message and returns without
// calling the base class, so the dialog stays open with the user's input and the record is
// unchanged.
void NamingRulesWindow::accept()
{
    const QString expression = m_expression->currentText();
    // Trimmed for this test alone: blanks by themselves are refused, while blanks around a real
    // expression are stored as typed.
    if (expression.trimmed().isEmpty()) {
        m_messages.showMessage(UserMessages::Icon::Information, tr(kTitle),
            tr("The expression is empty: every file would get the same empty name. Please enter one."));
        return;
    }
    if (containsIllegalCharacter(expression)) {
        m_messages.showMessage(UserMessages::Icon::Information, tr(kTitle),
            tr("File name contain one of illegal symbols: /,\\,:,*,?,\",<,>,|. Please correct your input."));
        return;
    }
    const std::optional<int> number = startNumber();
    if (!number) {
        m_messages.showMessage(UserMessages::Icon::Information, tr(kTitle),
            tr("The start number must be a whole number from 0 to %1.").arg(kMaxStartNumber));
        return;
    }
    // Must run before startNumber is assigned below, or the two would be equal each time. Changing
    // the start from 1 to 100 resets the counter; pressing Ok with the number unchanged lets the
    // numbering go on, even with a new expression.
    if (*number != m_config.startNumber)
        m_config.counter = 0;
    m_config.expression = expression;
    m_config.startNumber = *number;
    // Letter case is ignored: with "Radio-YY" listed, "radio-yy" is not added, though the record
    // above does take the new spelling.
    if (!m_expressions.contains(expression, Qt::CaseInsensitive))
        m_expressions.append(expression);
    // Closes the dialog and makes exec() return Accepted, so it comes after the record is
    // complete.
    QDialog::accept();
}

} // namespace aurevant
