#pragma once

#include <QStringList>

#include <memory>

namespace tolvik {

// The titles ("_NET_WM_NAME") of the X11 windows a process shows, found through
// the window manager's client list and each window's "_NET_WM_PID". A browser records sound in a
// helper process, so windows of the process's parents count as well. Over a connection of its own.
class X11WindowTitles
{
public:
    // None when no X server answers (a Wayland session without XWayland, or none at all).
    static std::unique_ptr<X11WindowTitles> open();
    ~X11WindowTitles();
    X11WindowTitles(const X11WindowTitles&) = delete;
    X11WindowTitles& operator=(const X11WindowTitles&) = delete;

    QStringList titlesOf(qint64 pid) const;

    // The process and its parents, nearest first, up to `depth` of them (from /proc).
    static QList<qint64> processAndParents(qint64 pid, int depth = 4);

    struct Connection;

private:
    explicit X11WindowTitles(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> _connection;
};

} // namespace tolvik
