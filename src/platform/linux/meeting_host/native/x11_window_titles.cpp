#include "platform/linux/meeting_host/native/x11_window_titles.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <QFile>
#include <QSet>

#include <vector>

namespace tolvik {

struct X11WindowTitles::Connection
{
    xcb_connection_t* xcb = nullptr;
    xcb_ewmh_connection_t ewmh{};
    int screen = 0;
    bool atoms = false;

    ~Connection()
    {
        if (atoms)
            xcb_ewmh_connection_wipe(&ewmh);
        if (xcb)
            xcb_disconnect(xcb);
    }
};

std::unique_ptr<X11WindowTitles> X11WindowTitles::open()
{
    auto connection = std::make_unique<Connection>();
    connection->xcb = xcb_connect(nullptr, &connection->screen);
    if (!connection->xcb || xcb_connection_has_error(connection->xcb))
        return nullptr;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection->xcb, &connection->ewmh);
    if (!cookies || !xcb_ewmh_init_atoms_replies(&connection->ewmh, cookies, nullptr))
        return nullptr;
    connection->atoms = true;
    return std::unique_ptr<X11WindowTitles>(new X11WindowTitles(std::move(connection)));
}

X11WindowTitles::X11WindowTitles(std::unique_ptr<Connection> connection)
    : _connection(std::move(connection))
{
}

X11WindowTitles::~X11WindowTitles() = default;

QList<qint64> X11WindowTitles::processAndParents(qint64 pid, int depth)
{
    QList<qint64> chain;
    while (pid > 1 && chain.size() < depth && !chain.contains(pid)) {
        chain.append(pid);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            break;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            break;
        const QList<QByteArray> fields = line.mid(close + 1).trimmed().split(' ');
        if (fields.size() < 2)
            break;
        pid = fields[1].toLongLong();
    }
    return chain;
}

QStringList X11WindowTitles::titlesOf(qint64 pid) const
{
    QStringList titles;
    if (pid <= 0 || xcb_connection_has_error(_connection->xcb))
        return titles;
    const QList<qint64> chain = processAndParents(pid);
    const QSet<qint64> wanted(chain.begin(), chain.end());
    xcb_ewmh_connection_t* ewmh = &_connection->ewmh;
    xcb_ewmh_get_windows_reply_t clients{};
    if (!xcb_ewmh_get_client_list_reply(ewmh, xcb_ewmh_get_client_list(ewmh, _connection->screen), &clients, nullptr))
        return titles;
    // Every request first, then the answers: one round trip rather than one per window.
    std::vector<xcb_window_t> windows(clients.windows, clients.windows + clients.windows_len);
    xcb_ewmh_get_windows_reply_wipe(&clients);
    std::vector<xcb_get_property_cookie_t> pids;
    pids.reserve(windows.size());
    for (xcb_window_t window : windows)
        pids.push_back(xcb_ewmh_get_wm_pid(ewmh, window));
    std::vector<xcb_window_t> owned;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        uint32_t owner = 0;
        if (xcb_ewmh_get_wm_pid_reply(ewmh, pids[i], &owner, nullptr) && wanted.contains(qint64(owner)))
            owned.push_back(windows[i]);
    }
    std::vector<xcb_get_property_cookie_t> names;
    names.reserve(owned.size());
    for (xcb_window_t window : owned)
        names.push_back(xcb_ewmh_get_wm_name(ewmh, window));
    for (const xcb_get_property_cookie_t& cookie : names) {
        xcb_ewmh_get_utf8_strings_reply_t name{};
        if (!xcb_ewmh_get_wm_name_reply(ewmh, cookie, &name, nullptr))
            continue;
        const QString title = QString::fromUtf8(name.strings, qsizetype(name.strings_len)).trimmed();
        xcb_ewmh_get_utf8_strings_reply_wipe(&name);
        if (!title.isEmpty() && !titles.contains(title))
            titles.append(title);
    }
    return titles;
}

} // namespace tolvik
