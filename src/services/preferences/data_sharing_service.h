#pragma once

#include "services/preferences/data_sharing_summary.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class Preferences;

// The user's analytics-sharing summary from the backend, cached per user on
// this device ("data_sharing_v1_<uid>").
class DataSharingService
{
public:
    using TokenSource = std::function<std::optional<QString>()>;

    // `cache`: nullptr = Preferences::instance(); `tokens` none: nobody's (a fetch fails as
    // not signed in).
    explicit DataSharingService(Preferences* cache = nullptr, TokenSource tokens = {});
    virtual ~DataSharingService() = default;

    // GET "/users/me/analytics-sharing". A reply that is not an object fails
    // with BackendApiException "bad_response" "Unexpected analytics sharing reply.".
    [[nodiscard]] virtual QCoro::Task<DataSharingSummary> fetch();

    static QString cacheKey(const QString& userId);
    std::optional<DataSharingSummary> readCache(const QString& userId) const;
    void writeCache(const QString& userId, const DataSharingSummary& summary);

private:
    Preferences& cache() const;

    Preferences* _cache;
    TokenSource _tokens;
};

} // namespace tolvik
