#pragma once

#include "platform/window_channel.h"
#include "providers/state/window_owners.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

namespace tolvik {

class StateContainer;

// What a sub-window's app is started with.
struct SubWindowContext
{
    qint64 windowId = 0;
    QWidget& window; // the top-level widget, hidden until the app shows it
    StateContainer& state;
    WindowChannel& channel;
};

// The sub-windows of this process: each is a top-level widget with its own StateContainer, made
// hidden for a role and started by the app registered for that role. The windows share no
// objects with the main window: every call crosses as JSON text, and a call to a channel or
// window without a handler fails with "CHANNEL_UNREGISTERED".
class SubWindowManager final : public QObject, public WindowChannel
{
    Q_OBJECT

public:
    using App = std::function<void(SubWindowContext& context)>;

    // Each window's container is made over `owners` (its process; no account session: a
    // sub-window holds no account state of its own).
    explicit SubWindowManager(WindowOwners owners = {}, QObject* parent = nullptr);
    ~SubWindowManager() override;

    // The app started for windows made with these arguments.
    void registerApp(const QString& arguments, App app);

    // The same at once; throws HostChannelError for a role without an app.
    qint64 makeWindow(const QString& arguments, bool hiddenAtLaunch);
    QCoro::Task<qint64> createWindow(QString arguments, bool hiddenAtLaunch) override;
    QCoro::Task<QList<qint64>> windowIds() override;
    QCoro::Task<void> hideWindow(qint64 windowId) override;
    QCoro::Task<Json> invokeWindow(qint64 windowId, QString method, Json args) override;
    void setWindowHandler(qint64 windowId, Handler handler) override;

    void setHandler(const QString& channel, Handler handler) override;
    void removeHandler(const QString& channel) override;
    QCoro::Task<Json> invoke(QString channel, QString method, Json args) override;

    // Whether a window's native window went from under it (destroyed by another X client); such a
    // window is dropped when it is next listed or called, so its role's host makes it again.
    // By default the X server is asked.
    void setLostCheck(std::function<bool(QWidget& window)> lost) { _lost = std::move(lost); }

    // None once the window is gone.
    QWidget* windowOf(qint64 windowId) const;
    StateContainer* stateOf(qint64 windowId) const;
    QString argumentsOf(qint64 windowId) const;

    // A value as it arrives on the other side of the text boundary.
    static Json acrossBoundary(const Json& value);

Q_SIGNALS:
    void windowCreated(qint64 windowId);
    // The window was destroyed (closed for good); its controller channel went with it.
    void windowGone(qint64 windowId);

private:
    void dropLost();

    struct Window
    {
        QString arguments;
        QPointer<QWidget> widget;
        std::unique_ptr<StateContainer> state;
        Handler handler;
    };
    [[nodiscard]] static QCoro::Task<Json> call(Handler handler, QString method, Json args);
    void forget(qint64 windowId);

    WindowOwners _owners;
    QHash<QString, App> _apps;
    std::map<qint64, Window> _windows;
    QHash<QString, Handler> _channels;
    qint64 _nextId = 1;
    std::function<bool(QWidget&)> _lost;
};

} // namespace tolvik
