#include "widgets/common/app_theme_applier.h"

#include "core/theme/theme_controller.h"

#include <QApplication>

namespace tolvik {

AppThemeApplier::AppThemeApplier(ThemeController& controller, QObject* parent)
    : QObject(parent), _controller(controller)
{
    connect(&_controller, &ThemeController::changed, this, &AppThemeApplier::apply);
    apply();
}

void AppThemeApplier::apply()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    const ToolkitTheme& theme = _controller.theme();
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    QString css = theme.styleSheet;
    // Re-setting an identical sheet still repolishes every widget.
    if (css != _applied) {
        app->setStyleSheet(css);
        _applied = std::move(css);
    }
}

} // namespace tolvik
