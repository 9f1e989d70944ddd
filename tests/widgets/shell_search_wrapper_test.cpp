#include "widgets/shell/search_wrapper.h"

#include "support/pump_until.h"
#include "widgets/common/overlay_host.h"
#include "widgets/panels/panel_route.h"
#include "widgets/shell/splash_outlines.h"
#include "widgets/shell/splash_screen.h"
#include "core/theme/theme_fonts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {
namespace {

struct SearchTestWindow
{
    SearchTestWindow()
    {
        window.resize(1000, 700);
        auto* content = new QWidget();
        auto* layout = new QVBoxLayout(content);
        field = new QLineEdit(content);
        layout->addWidget(field);
        wrapper = new SearchWrapper(content, &window);
        auto* box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(wrapper);
        overlays = new OverlayHost(&window);
        SearchWrapper::setPanelFactory([this] {
            auto* panel = new QWidget();
            panel->setObjectName(QStringLiteral("commandKOverlay"));
            panel->setMinimumSize(400, 300);
            ++panelsMade;
            return panel;
        });
        SearchWrapper::setSearchClosedHandler([this] { ++closed; });
        window.show();
        window.activateWindow();
        field->setFocus();
        QCoreApplication::processEvents();
    }
    ~SearchTestWindow()
    {
        SearchWrapper::setPanelFactory({});
        SearchWrapper::setSearchClosedHandler({});
    }

    QWidget window;
    QLineEdit* field = nullptr;
    SearchWrapper* wrapper = nullptr;
    OverlayHost* overlays = nullptr;
    int panelsMade = 0;
    int closed = 0;
};

TEST(ShellSearchWrapper, CtrlKOpensTheSearchAndCtrlShiftKDoesNot)
{
    SearchTestWindow w;
    QTest::keyClick(w.field, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.wrapper->openRoute(), nullptr);
    EXPECT_EQ(w.panelsMade, 0);

    QTest::keyClick(w.field, Qt::Key_K, Qt::ControlModifier);
    QCoreApplication::processEvents();
    ASSERT_NE(w.wrapper->openRoute(), nullptr);
    EXPECT_EQ(w.panelsMade, 1);
    EXPECT_EQ(w.wrapper->openRoute()->presentation(), PanelPresentation::dialog);
    // A second Ctrl+K while it shows adds nothing.
    w.wrapper->openSearch();
    EXPECT_EQ(w.panelsMade, 1);
}

TEST(ShellSearchWrapper, EveryWayOfClosingResetsTheSearch)
{
    SearchTestWindow w;
    w.wrapper->openSearch();
    ASSERT_NE(w.wrapper->openRoute(), nullptr);
    EXPECT_TRUE(w.wrapper->openRoute()->requestDismiss()); // Escape or a click on the barrier
    ASSERT_TRUE(test::tryUntil([&] { return bool((w.closed) == (1)); }, 2000));
    ASSERT_TRUE(test::tryUntil([&] { return bool(w.wrapper->openRoute() == nullptr); }, 2000));

    w.wrapper->openSearch();
    ASSERT_NE(w.wrapper->openRoute(), nullptr);
    w.wrapper->openRoute()->close(std::any()); // the panel closing itself
    ASSERT_TRUE(test::tryUntil([&] { return bool((w.closed) == (2)); }, 2000));
    EXPECT_EQ(w.panelsMade, 2);
}

// The window holds other widgets before its wrapper (the root view first): a search by type must
// find the wrapper, not the first widget it meets.
TEST(ShellSearchWrapper, IsFoundByItsTypeAmongTheWindowsOtherWidgets)
{
    QWidget window;
    auto* before = new QWidget(&window);
    new QWidget(before);
    auto* wrapper = new SearchWrapper(new QWidget(), &window);
    EXPECT_EQ(window.findChild<SearchWrapper*>(), wrapper);
    EXPECT_EQ(before->findChild<SearchWrapper*>(), nullptr);
    EXPECT_EQ(window.findChildren<SearchWrapper*>().size(), 1);
}

TEST(ShellSplash, PulsesWithFixedColoursWhateverTheTheme)
{
    QuorvanSplashScreen splash;
    splash.resize(600, 500);
    splash.show();
    EXPECT_TRUE(splash.isPulsing());
    double highest = 0;
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(40);
        highest = std::max(highest, splash.pulseGlow());
        EXPECT_LE(splash.pulseGlow(), QuorvanSplashScreen::kMaxGlow + 1e-9);
    }
    EXPECT_GT(highest, 0.0);
    const QImage image = splash.grab().toImage();
    EXPECT_EQ(image.pixelColor(5, 5), QColor::fromRgba(0xFFFAFAFB));
}

TEST(ShellSplash, PulsesOnlyWhileOnShow)
{
    // The root view keeps the splash as a page of its stack after the app shows.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* stack = new QStackedWidget(&window);
    layout->addWidget(stack);
    auto* splash = new QuorvanSplashScreen;
    stack->addWidget(splash);
    stack->addWidget(new QWidget);
    EXPECT_FALSE(splash->isPulsing());

    window.show();
    EXPECT_TRUE(splash->isPulsing());
    stack->setCurrentIndex(1);
    EXPECT_FALSE(splash->isPulsing());
    stack->setCurrentIndex(0);
    EXPECT_TRUE(splash->isPulsing());
    window.hide();
    EXPECT_FALSE(splash->isPulsing());
    window.show();
    EXPECT_TRUE(splash->isPulsing());
}

// The product name and the stand-in mark are the bundled font's own outlines, made at build time
// (the first frame draws them before any font loads): the same shapes and advance as that font
// lays out now.
TEST(ShellSplash, TheTextOutlinesAreTheBundledFontsOwn)
{
    if (!ThemeFonts::isAvailable(QString::fromLatin1(kSplashFontFamily)))
        GTEST_SKIP() << "the build bundled no " << kSplashFontFamily << " font";
    for (const auto& [look, outline] : {std::pair{kSplashTitleLook, &splashTitleOutline()},
                                        std::pair{kSplashMarkLook, &splashMarkOutline()}}) {
        SCOPED_TRACE(look.text);
        QFont font(QString::fromLatin1(kSplashFontFamily));
        font.setPixelSize(look.pixelSize);
        font.setWeight(QFont::Light);
        font.setLetterSpacing(QFont::AbsoluteSpacing, look.letterSpacing);
        QPainterPath laidOut;
        laidOut.addText(0, 0, font, QString::fromLatin1(look.text));
        const QPainterPath made = splashOutlinePath(*outline);
        EXPECT_EQ(made.elementCount(), laidOut.elementCount());
        const QRectF a = made.boundingRect();
        const QRectF b = laidOut.boundingRect();
        EXPECT_NEAR(a.left(), b.left(), 0.05);
        EXPECT_NEAR(a.top(), b.top(), 0.05);
        EXPECT_NEAR(a.right(), b.right(), 0.05);
        EXPECT_NEAR(a.bottom(), b.bottom(), 0.05);
        EXPECT_NEAR(outline->advance, QFontMetricsF(font).horizontalAdvance(QString::fromLatin1(look.text)), 0.05);
    }
}

// The name sits centred under the logo in its fixed colour, and the mark inside the logo's box.
TEST(ShellSplash, TheNameIsDrawnCentredUnderTheLogo)
{
    QuorvanSplashScreen splash;
    splash.resize(600, 500);
    const QImage image = splash.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRect logo((600 - 140) / 2, (500 - (140 + 28 + splashTitleOutline().height)) / 2, 140, 140);
    // Ink: pixels well darker than the background, below the logo (the name) and inside it (the mark).
    QRect name;
    QRect mark;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (y > logo.bottom() && c.lightness() < 128)
                name |= QRect(x, y, 1, 1);
            if (logo.contains(x, y) && c.blue() > 150 && c.red() < 150)
                mark |= QRect(x, y, 1, 1);
        }
    ASSERT_FALSE(name.isEmpty());
    EXPECT_NEAR(name.center().x(), 300, 4);
    EXPECT_GE(name.top(), logo.bottom() + 20);
    EXPECT_GT(name.width(), 60);
    EXPECT_LE(name.height(), splashTitleOutline().height);
    // Its fullest pixels are the fixed title colour, whatever the theme.
    QColor darkest = Qt::white;
    for (int y = name.top(); y <= name.bottom(); ++y)
        for (int x = name.left(); x <= name.right(); ++x)
            if (image.pixelColor(x, y).lightness() < darkest.lightness())
                darkest = image.pixelColor(x, y);
    const QColor title = QColor::fromRgba(0xFF191A22);
    EXPECT_NEAR(darkest.red(), title.red(), 24);
    EXPECT_NEAR(darkest.green(), title.green(), 24);
    EXPECT_NEAR(darkest.blue(), title.blue(), 24);
    ASSERT_FALSE(mark.isEmpty());
    EXPECT_NEAR(mark.center().x(), logo.center().x(), 4);
    EXPECT_NEAR(mark.center().y(), logo.center().y(), 8);
}

} // namespace
} // namespace tolvik
