#include "widgets/ui/text/app_input.h"
#include "widgets/wallet/amount_field.h"
#include "widgets/wallet/wallet_caption.h"
#include "widgets/wallet/wallet_field.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

QLineEdit* amountFieldLine(const AmountField& field)
{
    auto* line = qobject_cast<QLineEdit*>(field.input()->editor());
    EXPECT_NE(line, nullptr);
    return line;
}

TEST(ReadAmount, ReadsBaseTenAndCountsTheUnreadableAsZero)
{
    const struct
    {
        const char* text;
        qint64 amount;
    } cases[] = {
        {"", 0},
        {"0", 0},
        {"007", 7},
        {"150", 150},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9223372036854775808", 0},
        {"99999999999999999999", 0}, // 20 digits
        {"00000000000000000000042", 42},
        {"-5", 0},
        {"1,000", 0},
        {" 5", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readAmount(QString::fromLatin1(c.text)), c.amount) << c.text;
}

TEST(AmountField, TypingLetsOnlyDigitsThrough)
{
    AmountField field;
    QLineEdit* line = amountFieldLine(field);
    QSignalSpy changed(&field, &AmountField::changed);
    QTest::keyClicks(line, QStringLiteral("1a-2 +3.4,5e"));
    EXPECT_EQ(field.text(), QStringLiteral("12345"));
    EXPECT_EQ(field.amount(), 12345);
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).toString(), QStringLiteral("12345"));

    field.setText(QString());
    QTest::keyClicks(line, QStringLiteral("007"));
    EXPECT_EQ(field.text(), QStringLiteral("007"));
    EXPECT_EQ(field.amount(), 7);
}

TEST(AmountField, PastingKeepsOnlyItsDigitsAtTheCursor)
{
    AmountField field;
    QLineEdit* line = amountFieldLine(field);
    field.setText(QStringLiteral("19"));
    line->setCursorPosition(1);
    QApplication::clipboard()->setText(QStringLiteral("-2,0 0x"));
    line->paste();
    EXPECT_EQ(field.text(), QStringLiteral("12009"));
    EXPECT_EQ(line->cursorPosition(), 4);

    // A paste of nothing but separators changes nothing.
    QApplication::clipboard()->setText(QStringLiteral(" ,.-+"));
    line->paste();
    EXPECT_EQ(field.text(), QStringLiteral("12009"));

    // Given text is held to the same rule.
    field.setText(QStringLiteral("1 234,5"));
    EXPECT_EQ(field.text(), QStringLiteral("12345"));
}

TEST(AmountField, SubmitTellsTheText)
{
    AmountField field;
    QSignalSpy submitted(&field, &AmountField::submitted);
    field.setText(QStringLiteral("25"));
    QTest::keyClick(amountFieldLine(field), Qt::Key_Return);
    ASSERT_EQ(submitted.count(), 1);
    EXPECT_EQ(submitted.at(0).at(0).toString(), QStringLiteral("25"));
}

TEST(AmountField, AnErrorHidesTheGuideText)
{
    AmountField field;
    field.setGuideText(QStringLiteral("Whole numbers only"));
    field.show();
    EXPECT_TRUE(field.input()->supportLine()->isVisible());
    EXPECT_EQ(static_cast<QLabel*>(field.input()->supportLine())->text(), QStringLiteral("Whole numbers only"));

    field.setErrorText(QStringLiteral("More than your balance"));
    EXPECT_FALSE(field.input()->supportLine()->isVisible());
    EXPECT_TRUE(field.input()->errorLine()->isVisible());

    field.setErrorText(QString());
    EXPECT_TRUE(field.input()->supportLine()->isVisible());
}

TEST(AmountField, ALabelWrapsTheInputInAWalletField)
{
    AmountField field;
    EXPECT_EQ(field.field(), nullptr);
    EXPECT_EQ(field.input()->parentWidget(), &field);

    field.setLabel(QStringLiteral("Amount"));
    ASSERT_NE(field.field(), nullptr);
    EXPECT_EQ(field.field()->caption()->text(), QStringLiteral("Amount"));
    EXPECT_EQ(field.input()->parentWidget(), field.field());

    field.setLabel(QStringLiteral("Give"));
    EXPECT_EQ(field.field()->caption()->text(), QStringLiteral("Give"));

    field.setLabel(QString());
    EXPECT_EQ(field.field(), nullptr);
    EXPECT_EQ(field.input()->parentWidget(), &field);
}

TEST(AmountField, FocusScrollsItClearOfTheComposer)
{
    QScrollArea scroll;
    scroll.resize(400, 300);
    scroll.setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* spacer = new QWidget;
    spacer->setFixedHeight(900);
    column->addWidget(spacer);
    auto* field = new AmountField;
    column->addWidget(field);
    auto* after = new QWidget;
    after->setFixedHeight(900);
    column->addWidget(after);
    scroll.setWidget(content);
    scroll.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));

    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(amountFieldLine(*field), &focusIn);
    // The window is narrower than the desktop, so the clearance is 80 plus the 40.
    const int fieldBottom = field->mapTo(content, QPoint(0, field->height())).y();
    EXPECT_EQ(scroll.verticalScrollBar()->value(), fieldBottom + 120 - scroll.viewport()->height());
}

} // namespace
} // namespace tolvik
