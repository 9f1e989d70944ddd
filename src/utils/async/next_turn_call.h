#pragma once

#include <QElapsedTimer>

#include <functional>

class QObject;

namespace tolvik {

// Runs `call` once on the next turn of the event loop however often it is
// asked in this one: several holders changing together cause one rebuild.
// Nothing runs once `context` is gone. With `minIntervalMs`, runs come at
// most that often: the first after a quiet spell still runs on the next turn,
// one asked for sooner waits out the rest of the interval (a list that a
// burst changes every turn is rebuilt at the display's pace, not the burst's).
class NextTurnCall
{
public:
    NextTurnCall(QObject* context, std::function<void()> call, int minIntervalMs = 0);

    void request();
    bool isPending() const { return _pending; }

private:
    QObject* _context;
    std::function<void()> _call;
    int _minIntervalMs;
    QElapsedTimer _lastRun;
    bool _pending = false;
};

} // namespace tolvik
