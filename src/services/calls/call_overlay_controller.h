#pragma once

#include <QObject>

namespace tolvik {

// How the call overlay shows: no call, full screen over the window, or minimised to a corner.
// Screens that count as "in use" only while nothing covers them listen to changed().
class CallOverlayController final : public QObject
{
    Q_OBJECT
public:
    enum class State { none, fullScreen, minimised };

    explicit CallOverlayController(QObject* parent = nullptr) : QObject(parent) {}

    State state() const { return _state; }
    void setState(State state)
    {
        if (state == _state)
            return;
        _state = state;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    State _state = State::none;
};

} // namespace tolvik
