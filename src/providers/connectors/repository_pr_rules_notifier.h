#pragma once

#include "models/computers/cloud_computer.h"
#include "providers/state/provider.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

struct RepositoryPrRulesState
{
    std::optional<QList<RepositoryPrSettings>> rules; // none until the cache or the backend answered
    bool failed = false;                              // the last refresh failed with nothing to show
    QMap<QString, QString> errors;                    // repository -> its last failed change

    bool operator==(const RepositoryPrRulesState&) const = default;
};

// The pull-request rules of a workspace's repositories: the copy kept for the
// user and workspace first, then the backend's. Changes show at once and are
// put back, with the refusal's message under the repository, when they fail.
class RepositoryPrRulesNotifier final : public StateNotifier<RepositoryPrRulesState>
{
public:
    // Speaks with `tokens`, the account's token source.
    RepositoryPrRulesNotifier(QString teamId, QString userId, std::function<std::optional<QString>()> tokens);
    // Starting from a known state (fixture screens); its requests go out as nobody's.
    RepositoryPrRulesNotifier(QString teamId, QString userId, RepositoryPrRulesState initial);

    const QString& teamId() const { return _teamId; }
    const QString& userId() const { return _userId; }
    // "repository-pr-rules:<user>:<team>".
    static QString cacheKey(const QString& userId, const QString& teamId);

    [[nodiscard]] QCoro::Task<void> hydrate();
    // Never fails.
    [[nodiscard]] QCoro::Task<void> refreshRules();
    // `changes` holds "pr_auto_start" and/or "pr_results_room_id". Never fails.
    [[nodiscard]] QCoro::Task<void> update(QString repository, Json changes);

    // The rules of a "repositories" value: only objects with a text
    // "repository"; throws RecordFormatError on a flag or room of another kind.
    static QList<RepositoryPrSettings> parseRules(const Json& value);

private:
    void replaceRule(const RepositoryPrSettings& rule, const std::optional<QString>& message);
    void writeCache();

    QString _teamId;
    QString _userId;
    std::function<std::optional<QString>()> _tokens;
};

// Keyed by team id; dropped when unwatched, built again for another signed-in
// user; loads only while someone is signed in.
extern const FamilyProvider<RepositoryPrRulesNotifier, QString> repositoryPrRulesProvider;

} // namespace tolvik
