#pragma once

#include "platform/host_channels.h"

#include <QObject>
#include <QPointer>

namespace tolvik {

// One window's own end of the host channels: the main window and each sub-window get one, bound
// to that window (a child of it, gone with it) and reached from the window's StateContainer.
// Channels installed here answer only this window's calls; every other call goes on to the
// process's channels, which keep the host services that are not per window.
class WindowHostChannels final : public QObject, public HostChannels
{
    Q_OBJECT

public:
    // `window` is the top-level widget (or window) this endpoint speaks for; `process` the
    // process's channels, which must outlive it.
    WindowHostChannels(QObject* window, HostChannels& process);
    ~WindowHostChannels() override;

    // Null once the window is gone.
    QObject* window() const { return _window.data(); }
    HostChannels& process() const { return _process; }

    [[nodiscard]] QCoro::Task<Json> invoke(QString channel, QString method, Json args) override;

    // The endpoint bound to `window`, if one was made for it.
    static WindowHostChannels* of(const QObject* window);

private:
    QPointer<QObject> _window;
    HostChannels& _process;
};

} // namespace tolvik
