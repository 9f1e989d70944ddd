#include "core/theme/built_in_theme_packs.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_pack_registry.h"
#include "widgets/common/app_theme_applier.h"

#include "support/ui/application_look_guard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace tolvik {
namespace {

// Several tests change the process theme; put it back whatever happens.
struct ThemeRestore
{
    ~ThemeRestore()
    {
        ThemeController::instance().setThemePack(QStringLiteral("modern"));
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

TEST(ThemeController, SignalsOnlyRealChanges)
{
    ThemeRestore restore;
    ThemePackRegistry::instance().registerBuiltIns();
    ThemeController controller;
    controller.setThemePack(QStringLiteral("modern"));
    controller.setBrightness(Brightness::Light);
    QSignalSpy changed(&controller, &ThemeController::changed);

    controller.setBrightness(Brightness::Light);
    controller.setThemePack(QStringLiteral("modern"));
    controller.refresh();
    EXPECT_EQ(changed.count(), 0);

    controller.setBrightness(Brightness::Dark);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(controller.tokens(), AppTokens(ModernThemePack(), Brightness::Dark));

    // An unknown pack is refused and changes nothing.
    EXPECT_FALSE(controller.setThemePack(QStringLiteral("neon")));
    EXPECT_EQ(changed.count(), 1);

    ASSERT_TRUE(controller.setThemePack(QStringLiteral("degen")));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(controller.themePackId(), QStringLiteral("degen"));
    EXPECT_EQ(controller.tokens().colors.systemBackground, QColor::fromRgba(0xFF0E0820u));
    // The assembled theme follows the pack too.
    EXPECT_EQ(controller.theme().palette.color(QPalette::Window), QColor::fromRgba(0xFF0E0820u));

    // show() changes brightness and pack in one signal.
    ThemePackRegistry::instance().setCurrent(QStringLiteral("game_of_life"));
    controller.show(Brightness::Light);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(controller.tokens().colors.systemBackground, QColor::fromRgba(0xFFF0EDE4u));
}

TEST(AppThemeApplier, KeepsTheApplicationInStepAndTheSheetParses)
{
    ThemeRestore restore;
    test::ApplicationLookGuard look;
    ThemePackRegistry::instance().registerBuiltIns();
    ThemeController& theme = ThemeController::instance();
    theme.setThemePack(QStringLiteral("modern"));
    theme.setBrightness(Brightness::Light);

    themeTestWarnings.clear();
    themeTestPreviousHandler = qInstallMessageHandler(themeTestCollect);
    {
        AppThemeApplier applier(theme);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), theme.tokens().colors.systemBackground);
        EXPECT_EQ(qApp->styleSheet(), theme.theme().styleSheet);
        EXPECT_EQ(QApplication::font().pixelSize(), 14);

        // Stock widgets pick the sheet up; a sheet that fails to parse only warns.
        QLineEdit edit;
        QPushButton button(QStringLiteral("Save"));
        edit.show();
        button.show();
        QCoreApplication::processEvents();

        theme.setBrightness(Brightness::Dark);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor::fromRgba(0xFF1C1C21u));
        EXPECT_EQ(qApp->styleSheet(), theme.theme().styleSheet);
        EXPECT_EQ(applier.appliedStyleSheet(), qApp->styleSheet());

        // A pack switch reaches stock widgets: the filled button takes the new accent.
        theme.setThemePack(QStringLiteral("game_of_life"));
        EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), QColor::fromRgba(0xFFF5A623u));
        button.ensurePolished();
        const QImage pixels = button.grab().toImage();
        EXPECT_EQ(pixels.pixelColor(pixels.width() / 2, 2).rgb(), QColor::fromRgba(0xFFF5A623u).rgb());
    }
    qInstallMessageHandler(themeTestPreviousHandler);
    for (const QString& warning : themeTestWarnings)
        EXPECT_FALSE(warning.contains(QStringLiteral("parse"), Qt::CaseInsensitive)) << warning.toStdString();
}

} // namespace
} // namespace tolvik
