#include "core/theme/theme_controller.h"
#include "widgets/common/app_theme_applier.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>

namespace tolvik {
namespace {

// Several tests change the process theme; put it back whatever happens.
struct ThemeRestore
{
    ~ThemeRestore()
    {
        ThemeController::instance().setPack(ThemePack::placeholder());
        ThemeController::instance().setBrightness(Brightness::Light);
    }
};

QtMessageHandler themeTestPreviousHandler = nullptr;
QStringList themeTestWarnings;

void themeTestCollect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg)
        themeTestWarnings.append(message);
    themeTestPreviousHandler(type, context, message);
}

TEST(ThemeTokens, EveryRoleIsSetInBothBrightnesses)
{
    const ThemePack pack = ThemePack::placeholder();
    for (Brightness b : {Brightness::Light, Brightness::Dark}) {
        const AppTokens& tokens = pack.tokens(b);
        EXPECT_EQ(tokens.brightness, b);
        for (std::size_t i = 0; i < kColorRoleCount; ++i)
            EXPECT_TRUE(tokens.colors[i].isValid()) << "role " << i << " brightness " << int(b);
        EXPECT_GT(tokens.titleFont.pixelSize(), tokens.bodyFont.pixelSize());
    }
    // Text must stand out from the ground it is drawn on.
    for (Brightness b : {Brightness::Light, Brightness::Dark}) {
        const AppTokens& t = pack.tokens(b);
        const int ground = t.color(ColorRole::Background).lightness();
        EXPECT_GT(std::abs(t.color(ColorRole::TextPrimary).lightness() - ground), 120);
    }
    EXPECT_NE(pack.light.color(ColorRole::Background), pack.dark.color(ColorRole::Background));
}

TEST(ThemeController, SignalsOnlyRealChanges)
{
    ThemeController controller;
    QSignalSpy changed(&controller, &ThemeController::changed);

    controller.setBrightness(Brightness::Light);
    EXPECT_EQ(changed.count(), 0);

    controller.setBrightness(Brightness::Dark);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(controller.tokens().brightness, Brightness::Dark);
    EXPECT_EQ(controller.tokens(), ThemePack::placeholder().dark);

    // The same pack again changes nothing.
    controller.setPack(ThemePack::placeholder());
    EXPECT_EQ(changed.count(), 1);

    // A pack that differs only at the other brightness changes nothing visible.
    ThemePack lightOnly = ThemePack::placeholder();
    lightOnly.light.setColor(ColorRole::Accent, QColor(1, 2, 3));
    controller.setPack(lightOnly);
    EXPECT_EQ(changed.count(), 1);

    ThemePack darkAccent = lightOnly;
    darkAccent.dark.setColor(ColorRole::Accent, QColor(4, 5, 6));
    controller.setPack(darkAccent);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(controller.tokens().color(ColorRole::Accent), QColor(4, 5, 6));
}

TEST(ThemeController, PaletteAndStyleSheetComeFromTheTokens)
{
    AppTokens tokens = ThemePack::placeholder().light;
    tokens.setColor(ColorRole::Accent, QColor(10, 20, 30));
    tokens.setColor(ColorRole::RaisedSurface, QColor(40, 50, 60, 128));

    const QPalette palette = ThemeController::paletteFor(tokens);
    EXPECT_EQ(palette.color(QPalette::Window), tokens.color(ColorRole::Background));
    EXPECT_EQ(palette.color(QPalette::WindowText), tokens.color(ColorRole::TextPrimary));
    EXPECT_EQ(palette.color(QPalette::Base), tokens.color(ColorRole::Surface));
    EXPECT_EQ(palette.color(QPalette::Highlight), QColor(10, 20, 30));
    EXPECT_EQ(palette.color(QPalette::HighlightedText), tokens.color(ColorRole::OnAccent));
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text), tokens.color(ColorRole::TextSecondary));

    const QString css = ThemeController::styleSheetFor(tokens);
    EXPECT_TRUE(css.contains(QStringLiteral("rgba(10, 20, 30, 255)")));
    // Alpha survives: QColor::name() would have dropped it.
    EXPECT_TRUE(css.contains(QStringLiteral("rgba(40, 50, 60, 128)")));
    EXPECT_TRUE(css.contains(QString::number(tokens.radii.medium) + QStringLiteral("px")));
}

TEST(AppThemeApplier, KeepsTheApplicationInStepAndTheSheetParses)
{
    ThemeRestore restore;
    ThemeController& theme = ThemeController::instance();
    theme.setBrightness(Brightness::Light);

    themeTestWarnings.clear();
    themeTestPreviousHandler = qInstallMessageHandler(themeTestCollect);
    {
        AppThemeApplier applier(theme);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), theme.tokens().color(ColorRole::Background));
        EXPECT_EQ(qApp->styleSheet(), ThemeController::styleSheetFor(theme.tokens()));

        // A stock widget picks the sheet up; a sheet that fails to parse only warns.
        QLineEdit edit;
        edit.ensurePolished();
        edit.show();
        QCoreApplication::processEvents();

        theme.setBrightness(Brightness::Dark);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), theme.tokens().color(ColorRole::Background));
        EXPECT_EQ(qApp->styleSheet(), ThemeController::styleSheetFor(theme.tokens()));
        EXPECT_EQ(applier.appliedStyleSheet(), qApp->styleSheet());
        edit.ensurePolished();
    }
    qInstallMessageHandler(themeTestPreviousHandler);
    for (const QString& warning : themeTestWarnings)
        EXPECT_FALSE(warning.contains(QStringLiteral("parse"), Qt::CaseInsensitive)) << warning.toStdString();
    qApp->setStyleSheet(QString());
}

} // namespace
} // namespace tolvik
