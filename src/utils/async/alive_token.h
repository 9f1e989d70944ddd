#pragma once

#include <QPointer>

#include <atomic>
#include <memory>

class QObject;

namespace tolvik {

// A cheap, copyable check that an owner still exists, taken before a co_await
// and tested after it:
//
//     const AliveGuard alive = _alive.guard();
//     auto rows = co_await _db.query(...);
//     if (!alive)
//         co_return;
//
// Made from an AliveToken (any class) or straight from a QObject.
class AliveGuard
{
public:
    // A guard that is never alive.
    AliveGuard() = default;
    // Alive until the object is destroyed.
    explicit AliveGuard(const QObject* object);

    bool isAlive() const
    {
        if (_flag)
            return _flag->load(std::memory_order_acquire);
        return _watchesObject && !_object.isNull();
    }
    explicit operator bool() const { return isAlive(); }

private:
    friend class AliveToken;
    explicit AliveGuard(std::shared_ptr<const std::atomic<bool>> flag) : _flag(std::move(flag)) {}

    std::shared_ptr<const std::atomic<bool>> _flag;
    QPointer<const QObject> _object;
    bool _watchesObject = false;
};

// Held by an owner as a member; every guard it handed out turns dead when the
// token is destroyed or invalidated. A copied or moved owner gets a token of its
// own: guards follow the object they were taken from, never its copies.
// An owner whose destructor body still awaits nothing but tears down state
// early can call invalidate() first thing in its destructor.
class AliveToken
{
public:
    AliveToken();
    AliveToken(const AliveToken&);
    AliveToken& operator=(const AliveToken&);
    ~AliveToken();

    AliveGuard guard() const { return AliveGuard(_flag); }
    bool isAlive() const { return _flag->load(std::memory_order_acquire); }
    // Kills every guard handed out so far and any taken later.
    void invalidate();
    // Kills every guard handed out so far; guards taken after it are alive (an owner that starts
    // over, as at a sign-out, without the work of before reaching it).
    void renew();

private:
    std::shared_ptr<std::atomic<bool>> _flag;
};

} // namespace tolvik
