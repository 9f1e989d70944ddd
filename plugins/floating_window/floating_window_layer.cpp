#include "floating_window/floating_window_layer.h"

#include "platform/linux/x11_window_hints.h"
#include "utils/logging/logging.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <atomic>

namespace tolvik {

namespace {

// Kept on the window itself, so the state goes with it and nothing else holds windows.
constexpr const char* kFloatingRequested = "tolvik.floating.requested";
constexpr const char* kFloatingTaken = "tolvik.floating.taken";
constexpr const char* kFloatingShowWithoutActivating = "tolvik.floating.showWithoutActivating";

// Said once per process: every later lift would say the same.
std::atomic_bool floatingUnsupportedTold = false;

void tellFloatingUnsupported()
{
    if (floatingUnsupportedTold.exchange(true))
        return;
    logInfo("floating_window",
            QStringLiteral("🪟 [BriskoFloatingWindow] Staying on top and showing on every desktop are not supported "
                           "here (%1): the window keeps the stay-on-top hint only")
                .arg(QGuiApplication::platformName()));
}

} // namespace

QString FloatingWindowState::describe() const
{
    if (!requested)
        return QStringLiteral("not floating");
    if (onTop == FloatingSupport::NotSupportedHere)
        return QStringLiteral("not supported here");
    QStringList parts;
    if (onTop == FloatingSupport::Taken)
        parts << QStringLiteral("on top");
    if (allDesktops == FloatingSupport::Taken)
        parts << QStringLiteral("all desktops");
    return parts.join(QStringLiteral(", "));
}

void FloatingWindowLayer::make(QWidget& window, FloatingWindowStyle style)
{
    Qt::WindowFlags flags = style.type | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (!style.takesFocus)
        flags |= Qt::WindowDoesNotAcceptFocus;
    window.setWindowFlags(flags);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
}

void FloatingWindowLayer::keepOnTop(QWidget& widget, bool onTop)
{
    QWidget& window = *widget.window();
    const Qt::WindowFlags flags = window.windowFlags();
    // The widget's own record of its flags follows without a new native window:
    // QWidget::setWindowFlags would hide a shown window.
    window.overrideWindowFlags(onTop ? flags | Qt::WindowStaysOnTopHint : flags & ~Qt::WindowStaysOnTopHint);
    if (QWindow* handle = window.windowHandle())
        handle->setFlag(Qt::WindowStaysOnTopHint, onTop);
}

void FloatingWindowLayer::lift(QWidget& widget)
{
    QWidget& window = *widget.window();
    if (!window.property(kFloatingRequested).toBool())
        window.setProperty(kFloatingShowWithoutActivating, window.testAttribute(Qt::WA_ShowWithoutActivating));
    window.setAttribute(Qt::WA_ShowWithoutActivating, true);
    keepOnTop(window, true);
    window.winId();
    QWindow* handle = window.windowHandle();
    bool taken = false;
    if (handle) {
        // Before a hidden window is shown, so the manager finds the hints when it maps it.
        taken = X11WindowHints::setFloating(*handle, true);
    }
    if (!taken)
        tellFloatingUnsupported();
    window.setProperty(kFloatingRequested, true);
    window.setProperty(kFloatingTaken, taken);
    if (!window.isVisible())
        window.show();
    // Platforms without a stacking order (offscreen, minimal) only complain about a raise.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        window.raise();
}

void FloatingWindowLayer::release(QWidget& widget)
{
    QWidget& window = *widget.window();
    if (!window.property(kFloatingRequested).toBool())
        return;
    keepOnTop(window, false);
    if (QWindow* handle = window.windowHandle()) {
        if (window.property(kFloatingTaken).toBool())
            X11WindowHints::setFloating(*handle, false);
    }
    window.setAttribute(Qt::WA_ShowWithoutActivating, window.property(kFloatingShowWithoutActivating).toBool());
    window.setProperty(kFloatingRequested, QVariant());
    window.setProperty(kFloatingTaken, QVariant());
    window.setProperty(kFloatingShowWithoutActivating, QVariant());
}

FloatingWindowState FloatingWindowLayer::state(const QWidget& widget)
{
    const QWidget& window = *widget.window();
    FloatingWindowState state;
    const QWindow* handle = window.windowHandle();
    state.onTopHint = handle && handle->flags().testFlag(Qt::WindowStaysOnTopHint);
    state.requested = window.property(kFloatingRequested).toBool();
    if (state.requested) {
        const FloatingSupport took = window.property(kFloatingTaken).toBool() ? FloatingSupport::Taken
                                                                               : FloatingSupport::NotSupportedHere;
        state.onTop = took;
        state.allDesktops = took;
    }
    return state;
}

} // namespace tolvik
