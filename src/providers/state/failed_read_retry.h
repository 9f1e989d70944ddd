#pragma once

#include "utils/time/clock.h"

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <exception>
#include <functional>
#include <optional>

namespace tolvik {

// Reads a list again by itself after a read that failed in a way that may pass (no answer, a
// timeout, a 5xx, a rate limit), so its "Couldn't load" page fills once the service is back
// without anyone pressing Retry. The waits grow 2 s, 4 s, 8 s … up to 60 s and start over after a
// good read; a refusal that will not change (a 4xx) is left to Retry. One per holder, keyed by
// the list (an empty key for a holder of one list).
class FailedReadRetry final
{
public:
    static constexpr qint64 kFirstWaitMs = 2000;
    static constexpr qint64 kLongestWaitMs = 60000;

    // `reread` runs when a key's wait is over; `wanted` (when given) says whether the key is
    // still shown, and a key no longer wanted is dropped instead of read.
    FailedReadRetry(Scheduler& scheduler, std::function<void(const QString& key)> reread,
                    std::function<bool(const QString& key)> wanted = {});
    ~FailedReadRetry();
    FailedReadRetry(const FailedReadRetry&) = delete;
    FailedReadRetry& operator=(const FailedReadRetry&) = delete;

    // After a failed read of `key`: the wait before the next read, or none when the failure
    // will not pass by itself (then nothing is pending for the key).
    std::optional<qint64> readFailed(const QString& key, const std::exception_ptr& failure);
    // After a good read: the key's waits start over and nothing is pending for it.
    void readSucceeded(const QString& key);
    // The key's list is gone from view.
    void forget(const QString& key);
    // Every key; nothing runs after it (the holder is disposed or the account left).
    void stop();

    bool isPending(const QString& key) const;
    // How many failed reads in a row the key has had since its last good one.
    int failuresInRow(const QString& key) const;

    // Whether repeating the same read later may succeed: every failure that counts as no answer,
    // and an answer the backend says may change (a 5xx, a 429, a 408).
    static bool mayPass(const std::exception_ptr& failure);
    // Whether the read got no answer (the connection failed below HTTP or a time limit ran out):
    // what a holder shows as offline. Always a failure that may pass.
    static bool gotNoAnswer(const std::exception_ptr& failure);
    // The wait after the n-th failure in a row (n from 1).
    static qint64 waitAfter(int failuresInRow);

private:
    struct Pending
    {
        int failures = 0;
        TimerHandle timer;
    };
    void fire(const QString& key);

    Scheduler& _scheduler;
    std::function<void(const QString&)> _reread;
    std::function<bool(const QString&)> _wanted;
    QHash<QString, Pending> _keys;
    bool _stopped = false;
};

} // namespace tolvik
