#include "utils/async/next_turn_call.h"

#include <QTimer>

namespace tolvik {

NextTurnCall::NextTurnCall(QObject* context, std::function<void()> call) : _context(context), _call(std::move(call)) {}

void NextTurnCall::request()
{
    if (_pending)
        return;
    _pending = true;
    // The owner holds this object, so the timer dies with the context before it could fire.
    QTimer::singleShot(0, _context, [this] {
        _pending = false;
        _call();
    });
}

} // namespace tolvik
