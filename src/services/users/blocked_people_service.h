#pragma once

#include "models/user/blocked_person.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class Preferences;

// The signed-in user's blocked people on the backend, with a per-user copy in
// the preferences store ("blocked_people_v1_<uid>").
class BlockedPeopleService
{
public:
    // Asks with `tokens`, its account's. `cache`: nullptr = Preferences::instance().
    explicit BlockedPeopleService(std::function<std::optional<QString>()> tokens, Preferences* cache = nullptr);
    virtual ~BlockedPeopleService() = default;


    // GET "/users/me/blocked": the "people" entries that are objects.
    [[nodiscard]] virtual QCoro::Task<QList<BlockedPerson>> listBlocked();
    // DELETE "/users/<id>/block".
    [[nodiscard]] virtual QCoro::Task<void> unblock(QString userId);

    static QString cacheKey(const QString& ownerId);
    // None without an entry or when it cannot be read; non-object entries are skipped.
    std::optional<QList<BlockedPerson>> readCache(const QString& ownerId) const;
    void writeCache(const QString& ownerId, const QList<BlockedPerson>& people);

private:
    Preferences& cache() const;

    std::function<std::optional<QString>()> _tokens;
    Preferences* _cache;
};

} // namespace tolvik
