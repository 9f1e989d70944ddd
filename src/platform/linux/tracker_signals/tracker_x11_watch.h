#pragma once

#include "utils/json/json.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QSocketNotifier;

namespace tolvik {

// The front window, its title and the open windows on X11, watched on a connection of its own
// (the EWMH root properties and the front window's name), and the idle time from MIT-SCREEN-SAVER.
// Each change goes out as one tracker signal.
class TrackerX11Watch final : public QObject
{
public:
    using Emit = std::function<void(const Json& signal)>;
    // How an app is named from its id and its window's class: a desktop entry's name, else the class.
    using NameOf = std::function<QString(const QString& appId, const QString& windowClass)>;

    // None when no X server answers (or the build has no xcb).
    static std::unique_ptr<TrackerX11Watch> open(Emit emit, NameOf nameOf, qint64 ownPid);
    ~TrackerX11Watch() override;

    // Reports the front app, its title and the open windows as they are now.
    void refresh();
    // Milliseconds since the last input, as the server counts them; none without the extension.
    std::optional<qint64> idleMillis();
    // The process that owns the front window, when it says so.
    std::optional<qint64> frontPid() const { return _frontPid; }
    QString frontAppId() const { return _frontApp; }
    // The apps of the open windows other than this process's, as (id, window class), in the
    // window list's order, each once.
    std::vector<std::pair<QString, QString>> openApps();

private:
    struct Connection;
    TrackerX11Watch(std::unique_ptr<Connection> connection, Emit emit, NameOf nameOf, qint64 ownPid);

    // `fromSocket` false: only the events xcb already read off the socket while it waited for a
    // reply, which the socket's notifier never tells of.
    void readEvents(bool fromSocket = true);
    // Those queued events, read on the next turn of the loop.
    void readQueuedSoon();
    void refreshFront(bool force);
    void refreshTitle(bool force);
    void refreshWindows();

    std::unique_ptr<Connection> _x;
    Emit _emit;
    NameOf _nameOf;
    qint64 _ownPid;
    QSocketNotifier* _notifier = nullptr;
    std::uint32_t _front = 0;
    QString _frontApp;
    std::optional<qint64> _frontPid;
    std::optional<QString> _title;
    std::optional<bool> _private;
    Json _lastWindows;
};

} // namespace tolvik
