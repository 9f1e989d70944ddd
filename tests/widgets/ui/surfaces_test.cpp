#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "support/fakes/fake_clock.h"
#include "control_test_support.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_card.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_section_header.h"
#include "widgets/ui/controls/app_separator.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/title_line_pill.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

struct SurfaceHost
{
    explicit SurfaceHost(QWidget* content, int width = 500)
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        layout->addStretch(1);
        window.resize(width, 500);
        window.show();
        QApplication::processEvents();
    }
    QWidget window;
};

TEST(AppSectionHeader, CountShowsFromOneInTabularFiguresAfterTheTitle)
{
    test::ThemeGuard theme;
    auto* header = new AppSectionHeader(QStringLiteral("Projects"));
    header->addAction(new AppIconButton(glyphs::kPlus, QStringLiteral("New project")));
    SurfaceHost host(header);
    EXPECT_EQ(header->contentsMargins(), QMargins()); // the layout carries the spacing
    EXPECT_EQ(header->layout()->contentsMargins(), QMargins(0, 20, 0, 4));
    EXPECT_GE(header->height(), 32);

    header->setCount(0);
    QApplication::processEvents();
    EXPECT_FALSE(header->countShown());

    header->setCount(12);
    QApplication::processEvents();
    ASSERT_TRUE(header->countShown());
    EXPECT_EQ(header->countText(), QStringLiteral("12"));
    const QWidget* title = header->titleWidget();
    const QWidget* count = header->countWidget();
    EXPECT_EQ(count->x() - (title->x() + title->width()), 6);
    // Same width for "11" and "88": every figure takes one cell.
    const int twelveWidth = count->sizeHint().width();
    header->setCount(88);
    EXPECT_EQ(count->sizeHint().width(), twelveWidth);
    header->setCount(std::nullopt);
    EXPECT_FALSE(header->countShown());
}

TEST(AppEmptyState, PaddingAndSpacingByVariantAndParts)
{
    test::ThemeGuard theme;
    EXPECT_EQ(AppEmptyState::paddingFor(AppEmptyStateVariant::list), QMargins(0, 80, 0, 80));
    EXPECT_EQ(AppEmptyState::paddingFor(AppEmptyStateVariant::compact), QMargins(0, 48, 0, 48));
    EXPECT_EQ(AppEmptyState::paddingFor(AppEmptyStateVariant::panel), QMargins(24, 0, 24, 0));

    // No icon: the title comes first; no message: the action follows the title by 16.
    auto* plain = new AppEmptyState(QStringLiteral("Nothing here"), AppEmptyStateVariant::panel);
    auto* action = new QWidget;
    action->setFixedSize(80, 32);
    plain->setAction(action);
    SurfaceHost a(plain);
    const QLabel* title = plain->titleLabel();
    EXPECT_EQ(title->mapTo(plain, QPoint(0, 0)).y(), 0);
    EXPECT_EQ(action->mapTo(plain, QPoint(0, 0)).y(), title->height() + 16);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);

    auto* full = new AppEmptyState(QStringLiteral("No groups yet"), AppEmptyStateVariant::list);
    full->setIcon(0xE1A4, true);
    full->setMessage(QStringLiteral("Create the first one."));
    SurfaceHost b(full);
    ASSERT_NE(full->iconWidget(), nullptr);
    EXPECT_EQ(full->iconWidget()->size(), QSize(48, 48));
    EXPECT_EQ(full->iconWidget()->mapTo(full, QPoint(0, 0)).y(), 80);
    EXPECT_EQ(full->titleLabel()->mapTo(full, QPoint(0, 0)).y(), 80 + 48 + 12);
    const QLabel* message = full->messageLabel();
    EXPECT_EQ(message->mapTo(full, QPoint(0, 0)).y(),
              full->titleLabel()->mapTo(full, QPoint(0, 0)).y() + full->titleLabel()->height() + 4);
    EXPECT_LE(message->width(), 320);
    EXPECT_EQ(message->palette().color(QPalette::WindowText), currentTokens().ink(25));
}

// Every line of a label's text fits inside the label and the label inside `within`.
void expectWholeText(const QLabel* label, const QWidget* within)
{
    const QRect box(label->mapTo(within, QPoint(0, 0)), label->size());
    EXPECT_TRUE(within->rect().contains(box)) << label->text().toStdString();
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
}

TEST(AppEmptyState, WrapsWithinANarrowColumnAndKeepsItsNaturalWidthInAWideOne)
{
    test::ThemeGuard theme;
    const QString title = QStringLiteral("Nothing from Tolvik Demo Workspace Holdings yet");
    const QString message = QStringLiteral("What ships, who joins and what people announce shows up here.");
    struct Case
    {
        int width;
        AppEmptyStateVariant variant;
    };
    for (const Case c : {Case{220, AppEmptyStateVariant::list}, Case{260, AppEmptyStateVariant::panel},
                         Case{900, AppEmptyStateVariant::compact}}) {
        auto* empty = new AppEmptyState(title, c.variant);
        empty->setMessage(message);
        auto* action = new QWidget;
        action->setFixedSize(120, 32);
        empty->setAction(action);
        SurfaceHost host(empty, c.width);
        SCOPED_TRACE(c.width);
        expectWholeText(empty->titleLabel(), empty);
        expectWholeText(empty->messageLabel(), empty);
        EXPECT_LE(empty->messageLabel()->width(), 320);
        EXPECT_GE(empty->height(), empty->heightForWidth(empty->width()));
        const QRect actionBox(action->mapTo(empty, QPoint(0, 0)), action->size());
        EXPECT_TRUE(empty->rect().contains(actionBox));
        EXPECT_GE(actionBox.top(), empty->messageLabel()->mapTo(empty, QPoint(0, 0)).y() +
                                        empty->messageLabel()->height() + 16);
        const QFontMetrics titleMetrics(empty->titleLabel()->font());
        const bool roomForOneLine = c.width >= titleMetrics.horizontalAdvance(title) + 50;
        EXPECT_EQ(empty->titleLabel()->height() > titleMetrics.height() * 3 / 2, !roomForOneLine)
            << "a title wraps only where it does not fit";
    }

    // A title set later on a shown state is laid out again.
    auto* later = new AppEmptyState(QStringLiteral("Short"), AppEmptyStateVariant::compact);
    SurfaceHost host(later, 240);
    later->titleLabel()->setText(title);
    QApplication::processEvents();
    QApplication::processEvents();
    expectWholeText(later->titleLabel(), later);
}

// The overlay builds its empty state, message and all, before placing it: nothing
// of it may come up as a window of its own, which would take the focus.
TEST(AppEmptyState, AMessageSetBeforeTheStateIsPlacedOpensNoWindow)
{
    test::ThemeGuard theme;
    const QWidgetList before = QApplication::topLevelWidgets();
    QPointer<QLabel> unset;
    {
        AppEmptyState quiet(QStringLiteral("Nothing yet"), AppEmptyStateVariant::compact);
        unset = quiet.messageLabel();
        EXPECT_FALSE(unset->isWindow());
    }
    // A message never set goes with its state.
    EXPECT_TRUE(unset.isNull());

    auto* empty = new AppEmptyState(QStringLiteral("Start typing to search"), AppEmptyStateVariant::compact);
    empty->setMessage(QStringLiteral("Find documents, tasks, people, and chats"));
    empty->setAction(new QWidget);
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_TRUE(before.contains(top) || top == empty || !top->isVisible())
            << top->metaObject()->className() << " " << top->objectName().toStdString();
    EXPECT_FALSE(empty->messageLabel()->isWindow());
    SurfaceHost host(empty);
    EXPECT_TRUE(empty->messageLabel()->isVisible());
}

TEST(AppCard, OnlyATappableCardChangesItsBorder)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    const AppTokens& tokens = currentTokens();
    auto* still = new AppCard(new QLabel(QStringLiteral("Plain")));
    SurfaceHost a(still);
    test::sendEnter(still);
    clock.advanceMs(200);
    EXPECT_EQ(still->borderColor(), tokens.ink(10));

    int taps = 0;
    auto* card = new AppCard(new QLabel(QStringLiteral("Open")));
    card->setPadding(QMargins(12, 12, 12, 12));
    card->setTappable(true);
    QObject::connect(card, &AppInteraction::tapped, [&] { ++taps; });
    SurfaceHost b(card, 600); // narrow, but a card never takes the touch box
    EXPECT_EQ(card->borderColor(), tokens.ink(10));
    test::sendEnter(card);
    clock.advanceMs(200);
    EXPECT_EQ(card->borderColor().rgba(), tokens.ink(15).rgba());
    test::sendLeave(card);
    clock.advanceMs(200);
    EXPECT_EQ(card->borderColor().rgba(), tokens.ink(10).rgba());
    test::sendFocus(card, QEvent::FocusIn, Qt::TabFocusReason);
    clock.advanceMs(200);
    EXPECT_EQ(card->borderColor().rgba(), tokens.ink(15).rgba());
    QTest::keyClick(card, Qt::Key_Space);
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(card->touchBoxApplies());
}

TEST(AppCard, ATappableCardTheKeyboardReachesShowsTheRingInBothBrightnesses)
{
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        SCOPED_TRACE(brightness == Brightness::Dark ? "dark" : "light");
        test::ThemeGuard theme("modern", brightness);
        test::FakeClock clock;
        auto* card = new AppCard(new QLabel(QStringLiteral("Grafana")));
        card->setPadding(QMargins(12, 12, 12, 12));
        card->setTappable(true);
        SurfaceHost host(card, 1000);
        test::sendFocus(card, QEvent::FocusIn, Qt::TabFocusReason);
        clock.advanceMs(200);
        // Painted over the window's ground, as it shows: the card's own fill is see-through.
        const QColor ground = currentTokens().colors.systemBackground;
        QImage img(card->size(), QImage::Format_ARGB32);
        img.fill(ground);
        card->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        const QRect box = card->rect();
        for (const QPoint& at : {QPoint(box.center().x(), 1), QPoint(box.center().x(), box.bottom() - 1),
                                 QPoint(1, box.center().y()), QPoint(box.right() - 1, box.center().y())}) {
            EXPECT_GE(AppleColors::contrastRatio(img.pixelColor(at), ground), 3.0)
                << at.x() << "," << at.y() << " " << img.pixelColor(at).name().toStdString();
        }
    }
}

TEST(AppCard, ANarrowColumnWrapsItsTextInsteadOfPushingTheCardWider)
{
    test::ThemeGuard theme;
    auto* text = new QLabel(QStringLiteral("Every member's cloud computers can clone repositories from these accounts, "
                                           "and opening pull requests still uses each person's own connection."));
    text->setWordWrap(true);
    auto* card = new AppCard(text);
    card->setPadding(QMargins(16, 12, 16, 12));
    EXPECT_LT(card->minimumSizeHint().width(), 200);

    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    column.resize(240, 600);
    column.show();
    QCoreApplication::processEvents();
    EXPECT_LE(card->width(), 240);
    EXPECT_LE(text->mapTo(&column, QPoint(text->width(), 0)).x(), 240 - 16);
    // The wrapped lines all show: the card grows down, not sideways.
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
}

TEST(AppSpinner, TurnsOncePerSecondInTheSurroundingTextColour)
{
    test::FakeClock clock;
    QWidget parent;
    parent.setAttribute(Qt::WA_DontShowOnScreen);
    QPalette p = parent.palette();
    p.setColor(QPalette::WindowText, QColor(10, 20, 30));
    parent.setPalette(p);
    auto* spinner = new AppSpinner(AppSpinnerSize::lg, &parent);
    EXPECT_EQ(spinner->sizeHint(), QSize(20, 20));
    parent.show();
    EXPECT_EQ(spinner->effectiveColor(), QColor(10, 20, 30));
    spinner->setColor(QColor(Qt::red));
    EXPECT_EQ(spinner->effectiveColor(), QColor(Qt::red));

    ASSERT_TRUE(spinner->isSpinning());
    clock.advanceMs(250);
    EXPECT_NEAR(spinner->degrees(), 90, 0.5);
    clock.advanceMs(1000);
    EXPECT_NEAR(spinner->degrees(), 90, 0.5);
    parent.hide();
    EXPECT_FALSE(spinner->isSpinning());

    const double sizes[] = {AppSpinner::glyphSize(AppSpinnerSize::xs), AppSpinner::glyphSize(AppSpinnerSize::sm),
                            AppSpinner::glyphSize(AppSpinnerSize::md), AppSpinner::glyphSize(AppSpinnerSize::lg)};
    EXPECT_EQ(std::vector<double>(std::begin(sizes), std::end(sizes)), (std::vector<double>{12, 14, 16, 20}));
}

TEST(Lines, SeparatorDividerAndPill)
{
    test::ThemeGuard theme;
    const AppTokens& tokens = currentTokens();
    AppSeparator horizontal;
    EXPECT_EQ(horizontal.effectiveColor(), tokens.colors.separator);
    EXPECT_EQ(horizontal.maximumHeight(), 1);
    AppSeparator vertical(Qt::Vertical, QColor(Qt::red));
    EXPECT_EQ(vertical.maximumWidth(), 1);
    EXPECT_EQ(vertical.effectiveColor(), QColor(Qt::red));
    vertical.resize(1, 10);
    EXPECT_EQ(test::grabImage(&vertical).pixelColor(0, 5), QColor(Qt::red));

    AppSectionDivider divider;
    divider.resize(10, 1);
    EXPECT_EQ(test::grabImage(&divider).pixelColor(5, 0).rgba(), tokens.ink(8).rgba());

    TitleLinePill pill(new QLabel(QStringLiteral("Alpha")));
    EXPECT_EQ(pill.background(), tokens.ink(5));
    pill.setHighlighted(true);
    EXPECT_EQ(pill.background(), tokens.ink(8));
    EXPECT_EQ(pill.layout()->contentsMargins(), QMargins(10, 4, 10, 4));
}

} // namespace
} // namespace tolvik
