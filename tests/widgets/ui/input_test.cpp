#include "core/theme/app_tokens.h"
#include "control_test_support.h"
#include "support/fakes/fake_clock.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr int kInputRingSpace = 6; // 3 on each side for the outer ring

struct InputHost
{
    explicit InputHost(AppInput* input)
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(input);
        layout->addStretch(1);
        window.resize(400, 300);
        window.show();
        QApplication::processEvents();
    }
    QWidget window;
};

TEST(AppInput, StandardFieldBoxAndFocus)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    const AppTokens& tokens = currentTokens();
    auto* input = new AppInput;
    input->setHintText(QStringLiteral("Search"));
    InputHost host(input);
    EXPECT_EQ(input->box()->height() - kInputRingSpace, 36);
    EXPECT_EQ(input->box()->layout()->contentsMargins(), QMargins(12, 7, 12, 7)); // 12 / 4, the ring's room above and below
    EXPECT_EQ(input->editor()->palette().color(QPalette::PlaceholderText), tokens.colors.secondaryLabel);
    EXPECT_EQ(input->borderColor(), tokens.colors.systemFill);
    EXPECT_EQ(input->ringColor().alpha(), 0);

    test::sendFocus(input->editor(), QEvent::FocusIn, Qt::TabFocusReason);
    clock.advanceMs(200);
    EXPECT_TRUE(input->hasFieldFocus());
    EXPECT_EQ(input->borderColor().rgb(), tokens.colors.mePrimary.rgb());
    EXPECT_EQ(input->ringColor(), withOpacity(tokens.colors.mePrimary, 0.5));

    QSignalSpy changed(input, &AppInput::textChanged);
    QSignalSpy submitted(input, &AppInput::submitted);
    QTest::keyClicks(input->editor(), QStringLiteral("abc"));
    QTest::keyClick(input->editor(), Qt::Key_Return);
    EXPECT_EQ(changed.count(), 3);
    ASSERT_EQ(submitted.count(), 1);
    EXPECT_EQ(submitted.at(0).at(0).toString(), QStringLiteral("abc"));
}

TEST(AppInput, CompactAndInlineLooks)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    const AppTokens& tokens = currentTokens();
    auto* compact = new AppInput(AppInputVariant::compact);
    InputHost a(compact);
    EXPECT_GE(compact->box()->height() - kInputRingSpace, 32);
    EXPECT_EQ(compact->editor()->font().pixelSize(), 12);
    EXPECT_EQ(compact->editor()->palette().color(QPalette::Text), tokens.ink(70));
    EXPECT_EQ(compact->borderColor(), tokens.ink(10));
    test::sendFocus(compact->editor(), QEvent::FocusIn, Qt::TabFocusReason);
    clock.advanceMs(200);
    EXPECT_EQ(compact->borderColor().rgb(), tokens.colors.mePrimary.rgb());
    EXPECT_EQ(compact->ringColor().alpha(), 0);

    auto* inlined = new AppInput(AppInputVariant::inline_);
    InputHost b(inlined);
    EXPECT_EQ(inlined->borderColor().alpha(), 0);
    EXPECT_EQ(inlined->fillColor().alpha(), 0);
    test::sendEnter(inlined->box());
    EXPECT_EQ(inlined->fillColor(), tokens.ink(5));
    test::sendFocus(inlined->editor(), QEvent::FocusIn, Qt::TabFocusReason);
    EXPECT_EQ(inlined->fillColor(), tokens.ink(8));
    inlined->setReadOnly(true);
    EXPECT_EQ(inlined->fillColor().alpha(), 0);
}

TEST(AppInput, InvalidErrorAndSupportLines)
{
    test::ThemeGuard theme;
    const AppTokens& tokens = currentTokens();
    auto* input = new AppInput;
    input->setSupportText(QStringLiteral("At least 8 characters"));
    InputHost host(input);
    EXPECT_TRUE(input->supportLine()->isVisible());

    input->setInvalid(true);
    EXPECT_EQ(input->borderColor(), tokens.colors.destructive);
    EXPECT_EQ(input->ringColor(), withOpacity(tokens.colors.destructive, 0.2));
    EXPECT_FALSE(input->errorLine()->isVisible());

    input->setInvalid(false);
    input->setErrorText(QStringLiteral("Too short"));
    QApplication::processEvents();
    EXPECT_TRUE(input->isInvalid());
    EXPECT_TRUE(input->errorLine()->isVisible());
    EXPECT_FALSE(input->supportLine()->isVisible());
    EXPECT_EQ(input->errorLine()->y() - (input->box()->y() + input->box()->height()), 4);
    EXPECT_EQ(input->errorLine()->palette().color(QPalette::WindowText), tokens.colors.destructive);
}

TEST(AppInput, DisabledReadOnlyObscuredAndPrefix)
{
    test::ThemeGuard theme;
    auto* disabled = new AppInput;
    disabled->setFieldEnabled(false);
    InputHost a(disabled);
    EXPECT_EQ(disabled->editor()->focusPolicy(), Qt::NoFocus);
    ASSERT_NE(disabled->box()->graphicsEffect(), nullptr);

    auto* secret = new AppInput;
    secret->setObscureText(true);
    secret->setReadOnly(true);
    secret->setText(QStringLiteral("hunter2"));
    InputHost b(secret);
    EXPECT_EQ(static_cast<QLineEdit*>(secret->editor())->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(secret->editor()->testAttribute(Qt::WA_TransparentForMouseEvents));
    secret->setObscureText(false);
    EXPECT_FALSE(secret->editor()->testAttribute(Qt::WA_TransparentForMouseEvents)); // plain read-only selects

    auto* money = new AppInput;
    money->setPrefixText(QStringLiteral("₹"));
    InputHost c(money);
    auto* prefix = qobject_cast<QLabel*>(money->prefixLabel());
    ASSERT_NE(prefix, nullptr);
    EXPECT_EQ(prefix->text(), QStringLiteral("₹ "));
    EXPECT_EQ(prefix->font().weight(), QFont::Medium);
}

TEST(AppInput, LabelAboveAndMultiLine)
{
    test::ThemeGuard theme;
    auto* input = new AppInput(AppInputVariant::standard, 4);
    input->setLabel(QStringLiteral("Notes"));
    InputHost host(input);
    ASSERT_NE(input->labeledField(), nullptr);
    EXPECT_NE(qobject_cast<QPlainTextEdit*>(input->editor()), nullptr);
    const QWidget* label = input->labeledField()->labelWidget();
    EXPECT_EQ(input->box()->y() - (label->y() + label->height()), 4);
    EXPECT_EQ(input->editor()->accessibleName(), QStringLiteral("Notes"));
    EXPECT_GT(input->box()->height(), 36 + kInputRingSpace);
}

TEST(AppInput, TheBoxLinesUpWithItsLabelAndTheRingIsDrawnOutsideIt)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    const AppTokens& tokens = currentTokens();
    auto* input = new AppInput;
    input->setLabel(QStringLiteral("Email"));
    input->setErrorText(QStringLiteral("Required"));
    InputHost host(input);
    const QWidget* label = input->labeledField()->labelWidget();
    const QRect box(input->box()->mapTo(&host.window, QPoint(0, 0)), input->box()->size());
    // One left edge for the label, the box's border and the line below.
    EXPECT_EQ(label->mapTo(&host.window, QPoint(0, 0)).x(), box.left());
    EXPECT_EQ(input->errorLine()->mapTo(&host.window, QPoint(0, 0)).x(), box.left());
    EXPECT_EQ(box.width(), input->width());
    const QImage before = host.window.grab().toImage();
    const QColor border = before.pixelColor(box.left(), box.center().y());
    EXPECT_LT(std::abs(border.red() - tokens.colors.destructive.red()), 40) << "the border is at the box's edge";

    // The invalid ring shows 1..3 pixels outside the box on both sides, and takes no clicks.
    ASSERT_NE(input->ringWidget(), nullptr);
    EXPECT_TRUE(input->ringWidget()->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QColor ground = before.pixelColor(box.left() - 8, box.center().y());
    for (int x : {box.left() - 2, box.right() + 2})
        EXPECT_NE(before.pixelColor(x, box.center().y()), ground) << x;

    // Valid and unfocused: no ring; focused: the ring again; it follows the box when the window moves it.
    input->setErrorText(QString());
    QApplication::processEvents();
    EXPECT_EQ(input->ringWidget(), nullptr);
    test::sendFocus(input->editor(), QEvent::FocusIn, Qt::TabFocusReason);
    clock.advanceMs(200);
    ASSERT_NE(input->ringWidget(), nullptr);
    host.window.layout()->setContentsMargins(40, 30, 40, 30);
    host.window.layout()->activate();
    QApplication::processEvents();
    const QRect moved(input->box()->mapTo(&host.window, QPoint(0, 0)), input->box()->size());
    EXPECT_EQ(input->ringWidget()->geometry(), moved.adjusted(-3, 0, 3, 0));
    test::sendFocus(input->editor(), QEvent::FocusOut, Qt::TabFocusReason);
    clock.advanceMs(200);
    EXPECT_EQ(input->ringWidget(), nullptr);
}

} // namespace
} // namespace tolvik
