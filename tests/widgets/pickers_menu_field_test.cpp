#include "widgets/pickers/app_picker_field.h"

#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>

namespace tolvik {
namespace {

// The keyboard's focus on a drop-down field changes a whole outline of its pixels by 3:1, in light
// and in dark (the thin primary border changed them by 2.4:1 in dark).
TEST(AppMenuField, KeyboardFocusChangesItsOutlineBy3To1InLightAndDark)
{
    ThemeController& theme = ThemeController::instance();
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        theme.setBrightness(brightness);
        QWidget window;
        window.resize(300, 120);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, theme.tokens().colors.systemBackground);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto* other = new QWidget(&window);
        other->setFocusPolicy(Qt::StrongFocus);
        auto* field = new AppMenuField({{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}}, 1, {}, {}, &window);
        field->setGeometry(20, 20, 200, 60);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        QComboBox* combo = field->comboBox();
        other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QRect box(combo->mapTo(&window, QPoint(0, 0)), combo->size());
        const QImage idle = window.grab(box).toImage().convertToFormat(QImage::Format_RGB32);
        combo->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(combo->hasFocus());
        const QImage focused = window.grab(box).toImage().convertToFormat(QImage::Format_RGB32);
        int standing = 0;
        for (int y = 0; y < idle.height(); ++y)
            for (int x = 0; x < idle.width(); ++x)
                if (AppleColors::contrastRatio(idle.pixelColor(x, y), focused.pixelColor(x, y)) >= 3.0)
                    ++standing;
        // At least one pixel's line all round the field's straight edges.
        EXPECT_GE(standing, box.width() + box.height()) << (brightness == Brightness::Dark ? "dark" : "light");
    }
    theme.setBrightness(Brightness::Light);
}

// The picker field drew the same thin primary border: the keyboard's focus on it now changes a
// whole outline by 3:1 too, in light and in dark.
TEST(AppPickerField, KeyboardFocusChangesItsOutlineBy3To1InLightAndDark)
{
    ThemeController& theme = ThemeController::instance();
    for (const Brightness brightness : {Brightness::Light, Brightness::Dark}) {
        theme.setBrightness(brightness);
        QWidget window;
        window.resize(300, 120);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, theme.tokens().colors.systemBackground);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto* other = new QWidget(&window);
        other->setFocusPolicy(Qt::StrongFocus);
        auto* field = new AppPickerField(QStringLiteral("Tomorrow"), &window);
        field->setGeometry(20, 20, 200, 36);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        const QRect box(field->mapTo(&window, QPoint(0, 0)), field->size());
        const QImage idle = window.grab(box).toImage().convertToFormat(QImage::Format_RGB32);
        field->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(field->state().focused);
        const QImage focused = window.grab(box).toImage().convertToFormat(QImage::Format_RGB32);
        int standing = 0;
        for (int y = 0; y < idle.height(); ++y)
            for (int x = 0; x < idle.width(); ++x)
                if (AppleColors::contrastRatio(idle.pixelColor(x, y), focused.pixelColor(x, y)) >= 3.0)
                    ++standing;
        EXPECT_GE(standing, box.width() + box.height()) << (brightness == Brightness::Dark ? "dark" : "light");
    }
    theme.setBrightness(Brightness::Light);
}

} // namespace
} // namespace tolvik
