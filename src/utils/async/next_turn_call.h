#pragma once

#include <functional>

class QObject;

namespace tolvik {

// Runs `call` once on the next turn of the event loop however often it is
// asked in this one: several holders changing together cause one rebuild.
// Nothing runs once `context` is gone.
class NextTurnCall
{
public:
    NextTurnCall(QObject* context, std::function<void()> call);

    void request();
    bool isPending() const { return _pending; }

private:
    QObject* _context;
    std::function<void()> _call;
    bool _pending = false;
};

} // namespace tolvik
