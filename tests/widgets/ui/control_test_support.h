#pragma once

#include "core/theme/theme_controller.h"
#include "core/theme/theme_pack_registry.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QWidget>

namespace tolvik::test {

// Pins a pack and brightness for one test and restores the defaults after.
class ThemeGuard
{
public:
    explicit ThemeGuard(const char* pack = "modern", Brightness brightness = Brightness::Light)
    {
        ThemePackRegistry::instance().registerBuiltIns();
        ThemeController::instance().setThemePack(QString::fromLatin1(pack));
        ThemeController::instance().show(brightness);
    }
    ~ThemeGuard()
    {
        ThemeController::instance().setThemePack(QStringLiteral("modern"));
        ThemeController::instance().show(Brightness::Light);
    }
};

inline void sendEnter(QWidget* w)
{
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(w, &enter);
}

inline void sendLeave(QWidget* w)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
}

inline void sendFocus(QWidget* w, QEvent::Type type, Qt::FocusReason reason)
{
    QFocusEvent event(type, reason);
    QApplication::sendEvent(w, &event);
}

// The widget alone painted on a transparent ground at device pixel ratio 1.
inline QImage grabImage(QWidget* w)
{
    QImage img(w->size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    w->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

} // namespace tolvik::test
