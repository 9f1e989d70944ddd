#pragma once

#include "models/ways_in/event_source.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace tolvik {

class AppSwitch;
class RoomWaysInNotifier;
class StateContainer;
class WaysInRow;

// The notify switch of a webhook: "Notify people in this room" and its note.
class WaysInNotifySwitch : public QWidget
{
public:
    WaysInNotifySwitch(bool value, bool enabled, std::function<void(bool)> onChanged, QWidget* parent = nullptr);
    AppSwitch* toggle() const { return _switch; }

private:
    AppSwitch* _switch = nullptr;
};

// The row of a webhook source. Everything it shows comes from the room's
// ways-in state; it keeps nothing of its own.
class WebhookSourceRow : public QWidget
{
public:
    WebhookSourceRow(StateContainer& state, QString roomId, EventSource source, QWidget* parent = nullptr);

    const QString& sourceId() const { return _source.id; }
    void setSource(EventSource source);
    WaysInRow* row() const { return _row; }

    [[nodiscard]] QCoro::Task<void> askAndRotate();

private:
    void render();

    QPointer<StateContainer> _state;
    QString _roomId;
    EventSource _source;
    WaysInRow* _row = nullptr;
};

// The row of a form source.
class FormSourceRow : public QWidget
{
public:
    FormSourceRow(StateContainer& state, QString roomId, EventSource source, QString formTitle,
                  QWidget* parent = nullptr);

    const QString& sourceId() const { return _source.id; }
    void setSource(EventSource source, QString formTitle);
    WaysInRow* row() const { return _row; }

    [[nodiscard]] QCoro::Task<void> askAndTurnOn();
    [[nodiscard]] QCoro::Task<void> edit();

private:
    void render();

    QPointer<StateContainer> _state;
    QString _roomId;
    EventSource _source;
    QString _formTitle;
    WaysInRow* _row = nullptr;
};

} // namespace tolvik
