#include "widgets/common/window_corners.h"

#include <QByteArray>
#include <QEvent>
#include <QGuiApplication>
#include <QLibrary>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace tolvik {

namespace {

#if QT_CONFIG(xcb)
// The few xcb calls the check needs, resolved from the library Qt's X11 platform already loaded,
// so the build needs no xcb headers. The layouts are the X protocol's own.
struct WindowCornersAtomCookie
{
    unsigned int sequence;
};
struct WindowCornersAtomReply
{
    std::uint8_t responseType;
    std::uint8_t pad0;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint32_t atom;
};
struct WindowCornersOwnerCookie
{
    unsigned int sequence;
};
struct WindowCornersOwnerReply
{
    std::uint8_t responseType;
    std::uint8_t pad0;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint32_t owner;
};
using WindowCornersInternAtom = WindowCornersAtomCookie (*)(xcb_connection_t*, std::uint8_t, std::uint16_t, const char*);
using WindowCornersInternAtomReply = WindowCornersAtomReply* (*)(xcb_connection_t*, WindowCornersAtomCookie, void**);
using WindowCornersGetOwner = WindowCornersOwnerCookie (*)(xcb_connection_t*, std::uint32_t);
using WindowCornersGetOwnerReply = WindowCornersOwnerReply* (*)(xcb_connection_t*, WindowCornersOwnerCookie, void**);

// The screen number of $DISPLAY (":0.1" is screen 1); 0 without one.
int windowCornersScreenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon < 0 ? 0 : colon);
    if (colon < 0 || dot < 0)
        return 0;
    bool ok = false;
    const int screen = display.mid(dot + 1).toInt(&ok);
    return ok && screen >= 0 ? screen : 0;
}

std::optional<bool> x11Composited()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    QLibrary xcb(QStringLiteral("xcb"), 1);
    const auto intern = reinterpret_cast<WindowCornersInternAtom>(xcb.resolve("xcb_intern_atom"));
    const auto internReply = reinterpret_cast<WindowCornersInternAtomReply>(xcb.resolve("xcb_intern_atom_reply"));
    const auto owner = reinterpret_cast<WindowCornersGetOwner>(xcb.resolve("xcb_get_selection_owner"));
    const auto ownerReply = reinterpret_cast<WindowCornersGetOwnerReply>(xcb.resolve("xcb_get_selection_owner_reply"));
    if (!intern || !internReply || !owner || !ownerReply)
        return std::nullopt;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(windowCornersScreenNumber());
    WindowCornersAtomReply* atom = internReply(connection, intern(connection, 0, std::uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return std::nullopt;
    const std::uint32_t selection = atom->atom;
    std::free(atom);
    WindowCornersOwnerReply* held = ownerReply(connection, owner(connection, selection), nullptr);
    if (!held)
        return std::nullopt;
    const bool composited = held->owner != 0;
    std::free(held);
    return composited;
}
#endif


class WindowCornersKeeper final : public QObject
{
public:
    WindowCornersKeeper(QWidget* window, qreal radius)
        : QObject(window), _radius(radius)
    {
        window->installEventFilter(this);
    }

    bool composited() const { return _composited; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The compositor is asked once a show (two round trips to the X server), not on every
        // resize step of the same showing.
        if (event->type() == QEvent::Show)
            _composited = windowsComposited();
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            shapeWindowCorners(static_cast<QWidget*>(watched), _radius, _composited);
        return QObject::eventFilter(watched, event);
    }

private:
    qreal _radius;
    bool _composited = windowsComposited();
};

} // namespace

bool windowsComposited()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
#if QT_CONFIG(xcb)
    // A compositing manager that starts or ends later changes the answer: asked each time.
    return x11Composited().value_or(true);
#else
    return true;
#endif
}

void shapeWindowCorners(QWidget* window, qreal radius, bool composited)
{
    if (composited) {
        if (!window->mask().isEmpty())
            window->clearMask();
        return;
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(window->rect()), radius, radius);
    window->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void keepWindowCornersRound(QWidget* window, qreal radius)
{
    if (!window)
        return;
    auto* keeper = new WindowCornersKeeper(window, radius);
    shapeWindowCorners(window, radius, keeper->composited());
}

} // namespace tolvik
