/*
 * Drives the naming rules dialog through its child widgets and then reads what it left in the
 * config record and the list of expressions. The dialog works directly on the fixture's config and
 * names, so an accepted dialog shows in those two objects and a refused or cancelled one leaves
 * them as they were. Time comes from a fake clock and message boxes are recorded, which makes the
 * example text and the refusals exact. Some tests open a second dialog over the same objects to
 * see how stored values carry on.
 */
#include "settingswindow/namingruleswindow.h"
#include "settings/config.h"
#include "support/fakes.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

class NamingRulesWindowTest : public testing::Test {
protected:
    // The record and the list are filled before the window is built, because the window shows the
    // stored expression and its example without any further call. The counter is not 0, so a reset
    // to 0 can be told from no change.
    NamingRulesWindowTest()
    {
        config.expression = QStringLiteral("rec-NUM");
        config.startNumber = 100;
        config.counter = 7;
        names = {QStringLiteral("rec-NUM"), QStringLiteral("YY-MM-DD")};
        window = std::make_unique<NamingRulesWindow>(config, names, clock, messages);
    }
    // The lookup names must match the object names the window sets: findChild gives null for an
    // unknown name, and the callers use the result unchecked.
    QComboBox* expression() { return window->findChild<QComboBox*>(QStringLiteral("expression")); }
    QLineEdit* startNumber() { return window->findChild<QLineEdit*>(QStringLiteral("startNumber")); }
    QString example() { return window->findChild<QLabel*>(QStringLiteral("example"))->text(); }
    void press(const char* button) { window->findChild<QPushButton*>(QLatin1String(button))->click(); }

    // Declared before the window, so that they are destroyed after it: the window is built on
    // these objects.
    Config config;
    QStringList names;
    FakeClock clock{QDateTime(QDate(2026, 8, 8), QTime(22, 15, 3))};
    RecordedMessages messages;
    std::unique_ptr<NamingRulesWindow> window;
};

TEST_F(NamingRulesWindowTest, ShowsTheStoredExpressionAndTheSortedList)
{
    EXPECT_EQ(expression()->currentText(), QStringLiteral("rec-NUM"));
    EXPECT_EQ(startNumber()->text(), QStringLiteral("100"));
    ASSERT_EQ(expression()->count(), 2);
    // The capital Y sorts before the small r, although rec-NUM comes first in the fixture's list;
    // an order that ignored letter case would put rec-NUM first.
    EXPECT_EQ(expression()->itemText(0), QStringLiteral("YY-MM-DD"));
    EXPECT_EQ(expression()->itemText(1), QStringLiteral("rec-NUM"));
}

TEST_F(NamingRulesWindowTest, TestShowsTheExpansionWithTheStartNumber)
{
    // NUM is padded to three digits, so 7 becomes 007, and EVENT gives a sample event name.
    expression()->setEditText(QStringLiteral("NUM-EVENT"));
    startNumber()->setText(QStringLiteral("7"));
    press("testButton");
    EXPECT_EQ(example(), QStringLiteral("For example: 007-My scheduled record.mp3"));

    // MM gives the month's short name and NN the minutes, so the fake clock's 22:15:03 on 8 August
    // 2026 becomes 2026-Aug-08_22-15-03.
    expression()->setEditText(QStringLiteral("YY-MM-DD_HH-NN-SS"));
    press("testButton");
    EXPECT_EQ(example(), QStringLiteral("For example: 2026-Aug-08_22-15-03.mp3"));

    // An empty start number shows no example.
    startNumber()->setText(QString());
    press("testButton");
    // This is the text already on the label, so the press leaves it unchanged.
    EXPECT_EQ(example(), QStringLiteral("For example: 2026-Aug-08_22-15-03.mp3"));
}

// The example is never stale: it shows the stored expression at once and follows the typing.
TEST_F(NamingRulesWindowTest, ExampleFollowsTheTypingWithoutTest)
{
    // The example takes the start number alone: with the counter at 7 it still shows 100, not 107.
    EXPECT_EQ(example(), QStringLiteral("For example: rec-100.mp3"));
    const struct {
        const char* expression;
        const char* startNumber;
        const char* shown;
    } cases[] = {
        {"show-HH-NN", "100", "For example: show-22-15.mp3"},
        {"NUM", "42", "For example: 042.mp3"},
        {"EVENT_DD", "42", "For example: My scheduled record_08.mp3"},
    };
    for (const auto& c : cases) {
        // No button is pressed in this loop; setting either field has to refresh the label by
        // itself.
        expression()->setEditText(QLatin1String(c.expression));
        startNumber()->setText(QLatin1String(c.startNumber));
        EXPECT_EQ(example(), QLatin1String(c.shown)) << c.expression;
    }
    // Chosen from the list, too.
    expression()->setCurrentIndex(expression()->findText(QStringLiteral("YY-MM-DD")));
    EXPECT_EQ(example(), QStringLiteral("For example: 2026-Aug-08.mp3"));
}

TEST_F(NamingRulesWindowTest, OkKeepsTheCounterWhenTheStartNumberIsUnchanged)
{
    // Only the expression changes here. The start number still reads 100 as stored, so the counter
    // stays at 7 instead of starting over.
    expression()->setEditText(QStringLiteral("show-NUM"));
    press("okButton");
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(config.expression, QStringLiteral("show-NUM"));
    EXPECT_EQ(config.counter, 7);
    EXPECT_EQ(names.last(), QStringLiteral("show-NUM")); // appended in insertion order

    // A second window reads what the first one stored. Changing the start number from 100 to 5 is
    // what sets the counter back to 0.
    NamingRulesWindow again(config, names, clock, messages);
    again.findChild<QLineEdit*>(QStringLiteral("startNumber"))->setText(QStringLiteral("5"));
    again.accept();
    EXPECT_EQ(config.startNumber, 5);
    EXPECT_EQ(config.counter, 0);
}

TEST_F(NamingRulesWindowTest, ListIgnoresLetterCaseAndDefaultIsAddedWhenMissing)
{
    expression()->setEditText(QStringLiteral("REC-num"));
    press("okButton");
    EXPECT_EQ(config.expression, QStringLiteral("REC-num"));
    // REC-num equals the listed rec-NUM apart from letter case, so nothing is appended, while the
    // record takes the spelling as typed.
    EXPECT_EQ(names.size(), 2);

    NamingRulesWindow again(config, names, clock, messages);
    again.loadDefault();
    again.accept();
    EXPECT_EQ(config.expression, QStringLiteral("YY-MM-DD-HH-NN-SS"));
    // The default expression was not among the two names, so accepting it appends a third.
    EXPECT_EQ(names.size(), 3);
    EXPECT_EQ(config.startNumber, 100);
}

TEST_F(NamingRulesWindowTest, RefusedInputStoresNothingAndStaysOpen)
{
    const Config before = config;
    const QStringList namesBefore = names;
    const QString refused[] = {QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral("a:b"),
        QStringLiteral("a*b"), QStringLiteral("a?b"), QStringLiteral("a\"b"), QStringLiteral("a<b"),
        QStringLiteral("a>b"), QStringLiteral("a|b"), QString(), QStringLiteral("   ")};
    // Shown first, since a window that was never shown would also report itself as not visible.
    window->show();
    for (const QString& text : refused) {
        messages.shown.clear();
        expression()->setEditText(text);
        press("okButton");
        EXPECT_TRUE(window->isVisible()) << text.toStdString();
        ASSERT_EQ(messages.shown.size(), 1u) << text.toStdString();
        // Blank input must give exactly one message too, but its wording is left open here.
        if (!text.trimmed().isEmpty()) {
            EXPECT_EQ(messages.shown[0].text,
                QStringLiteral(
                    "File name contain one of illegal symbols: /,\\,:,*,?,\",<,>,|. Please correct your input."));
        }
    }
    EXPECT_EQ(config, before);
    EXPECT_EQ(names, namesBefore);
}

TEST_F(NamingRulesWindowTest, StartNumberIsReadThroughItsValidator)
{
    // Pasting gets past a key filter, not past the validator.
    QApplication::clipboard()->setText(QStringLiteral("12ab"));
    startNumber()->clear();
    startNumber()->paste();
    // The validator refuses the pasted text as a whole; the leading 12 is not kept.
    EXPECT_EQ(startNumber()->text(), QString());
    startNumber()->insert(QStringLiteral("-3"));
    EXPECT_EQ(startNumber()->text(), QString());

    // Too large for start number plus counter: refused with a message, nothing stored.
    startNumber()->setText(QStringLiteral("2147483647"));
    window->show();
    // QLineEdit::setText does not run the validator, so this value gets as far as OK and is
    // refused there.
    press("okButton");
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(config.startNumber, 100);

    // The limit itself is still accepted.
    startNumber()->setText(QString::number(NamingRulesWindow::kMaxStartNumber));
    press("okButton");
    EXPECT_EQ(config.startNumber, NamingRulesWindow::kMaxStartNumber);
}

TEST_F(NamingRulesWindowTest, EscAndCancelDiscard)
{
    for (const bool cancel : {false, true}) {
        // Shown anew in each round, because the round before left the window hidden.
        window->show();
        expression()->setEditText(QStringLiteral("other"));
        startNumber()->setText(QStringLiteral("1"));
        if (cancel)
            press("cancelButton");
        else
            window->reject();
        EXPECT_FALSE(window->isVisible()) << cancel;
        EXPECT_EQ(window->result(), QDialog::Rejected) << cancel;
        EXPECT_EQ(config.expression, QStringLiteral("rec-NUM")) << cancel;
        EXPECT_EQ(config.startNumber, 100) << cancel;
        EXPECT_EQ(config.counter, 7) << cancel;
        EXPECT_EQ(names.size(), 2) << cancel;
    }
}

} // namespace
