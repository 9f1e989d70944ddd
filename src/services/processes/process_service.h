#pragma once

#include "models/processes/process_records.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class BackendJsonClient;
class Preferences;

// The client of "/processes" under "/api/v1" and the keeper of the last known
// list of what each piece of work follows, per signed-in user, in Preferences.
// Every failure reaches the caller as the backend client reports it, except
// `get`'s 404 (none) and the cache's (none, or nothing written).
class ProcessService
{
public:
    static constexpr int kPageSize = 100;
    static constexpr const char* kCachePrefix = "processes_for_work_v1_";

    using PreferencesSource = std::function<Preferences&()>;

    // `client`: one over the credentials of the session that makes the service (none: nobody's);
    // `prefs` none: Preferences::instance().
    ProcessService(std::unique_ptr<BackendJsonClient> client, PreferencesSource prefs);
    ~ProcessService();
    ProcessService(const ProcessService&) = delete;
    ProcessService& operator=(const ProcessService&) = delete;

    [[nodiscard]] QCoro::Task<ProcessPage> list(std::optional<QString> cursor, QString query,
                                                std::optional<QString> teamId) const;
    [[nodiscard]] QCoro::Task<std::optional<ProcessDocument>> get(QString processId) const;
    [[nodiscard]] QCoro::Task<ProcessDocument> create(std::optional<QString> teamId) const;
    [[nodiscard]] QCoro::Task<void> link(QString processId, ProcessSubject subject, QString subjectId) const;
    [[nodiscard]] QCoro::Task<void> unlink(QString processId, ProcessSubject subject, QString subjectId) const;
    // Sent as given: trimming and the empty rule are the caller's.
    [[nodiscard]] QCoro::Task<ProcessDocument> setDescription(QString processId, QString description) const;
    [[nodiscard]] QCoro::Task<ProcessesForWork> forWork(ProcessWork work) const;

    static QString cacheKey(const QString& userId, const ProcessWork& work);
    // Nothing is read or written without a user, so no entry is shared by
    // whoever uses the device signed out.
    std::optional<ProcessesForWork> readCache(const QString& userId, const ProcessWork& work) const;
    void writeCache(const QString& userId, const ProcessWork& work, const ProcessesForWork& value) const;

private:
    Preferences& prefs() const;

    std::unique_ptr<BackendJsonClient> _client;
    PreferencesSource _prefs;
};

} // namespace tolvik
