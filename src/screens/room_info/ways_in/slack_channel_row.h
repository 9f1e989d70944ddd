#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class StateContainer;
class WaysInRow;

// The Slack channel mirrored into the room: its name, and for those who manage
// the workspace's channels "Connect a channel" or "Stop mirroring". Driven by
// the connectors' holder, as mirroring belongs to the workspace's connection.
// Hides itself when it has nothing to show.
class SlackChannelRow : public QWidget
{
public:
    SlackChannelRow(StateContainer& state, QString roomId, QString userId, QWidget* parent = nullptr);

    bool isBusy() const { return _busy; }
    std::optional<QString> error() const { return _error; }
    // None while the row shows nothing.
    WaysInRow* row() const { return _row; }
    AppButton* actionButton() const { return _action; }

    [[nodiscard]] QCoro::Task<void> stopMirroring();
    [[nodiscard]] QCoro::Task<void> connectChannel();
    [[nodiscard]] QCoro::Task<void> mirror(QString channelId);

private:
    void render();
    void loadConnectionOnce();
    void watchOnce();
    [[nodiscard]] QCoro::Task<void> runAction(bool stop, QString channelId);

    QPointer<StateContainer> _state;
    QString _roomId;
    QString _userId;
    bool _busy = false;
    std::optional<QString> _error;
    bool _asked = false;
    bool _watching = false;
    QVBoxLayout* _column = nullptr;
    WaysInRow* _row = nullptr;
    AppButton* _action = nullptr;
};

} // namespace tolvik
