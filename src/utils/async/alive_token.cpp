#include "utils/async/alive_token.h"

#include <QObject>

namespace tolvik {

AliveGuard::AliveGuard(const QObject* object)
    : _object(object)
    , _watchesObject(object != nullptr)
{
}

AliveToken::AliveToken()
    : _flag(std::make_shared<std::atomic<bool>>(true))
{
}

AliveToken::AliveToken(const AliveToken&)
    : AliveToken()
{
}

AliveToken& AliveToken::operator=(const AliveToken&)
{
    // The object assigned to is still the same object: its guards stay as they are.
    return *this;
}

AliveToken::~AliveToken()
{
    invalidate();
}

void AliveToken::invalidate()
{
    _flag->store(false, std::memory_order_release);
}

void AliveToken::renew()
{
    invalidate();
    _flag = std::make_shared<std::atomic<bool>>(true);
}

} // namespace tolvik
