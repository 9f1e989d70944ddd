#pragma once

#include "models/teams/workspace_settings_records.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/gateway_catch_up.h"
#include "services/gateway/inbox_events.h"

#include <qcoro/qcorotask.h>
#include <exception>

#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class ChatInboxRouter;
class Preferences;
class TeamService;

// The AI limit records of the workspaces the user opened, and the last error
// of each. A workspace is opened once it has an entry in either map.
struct WorkspaceAiLimitsState
{
    QMap<QString, WorkspaceAiLimit> limits;
    QMap<QString, QString> errors;

    bool isOpened(const QString& workspaceId) const
    {
        return limits.contains(workspaceId) || errors.contains(workspaceId);
    }
    std::optional<WorkspaceAiLimit> limitOf(const QString& workspaceId) const;
    std::optional<QString> errorOf(const QString& workspaceId) const;
    bool operator==(const WorkspaceAiLimitsState&) const = default;
};

// Loads, keeps a local copy of and live-updates the AI limit records of the
// workspaces one user opened. Made for one user: a change of the signed-in
// user makes a new one, so nothing of the earlier user's crosses over.
class WorkspaceAiLimitNotifier final : public StateNotifier<WorkspaceAiLimitsState>
{
public:
    // What the limit form shows for a failed save: the connection sentence, the backend's own words
    // for a refusal, else `fallback`.
    static QString failureText(const std::exception_ptr& failure,
                               const QString& fallback = QStringLiteral("Something went wrong. Please try again."));
    static constexpr const char* kCopyKeyPrefix = "workspace-ai-limit-v1:";

    struct Deps
    {
        QString userId;                    // "" when nobody is signed in
        TeamService* teams = nullptr;      // the account's; none: every request is refused as signed out
        Preferences* preferences = nullptr; // none: Preferences::instance()
        ChatInboxRouter* router = nullptr; // the account's; none: no live updates
        GatewayConnectHook onConnect;      // none: no gateway openings (signed out)
        // Replace the team service's GET and PATCH (galleries); none: `teams`.
        std::function<QCoro::Task<WorkspaceAiLimit>(QString)> get;
        std::function<QCoro::Task<WorkspaceAiLimit>(QString, std::optional<double>)> patch;
    };

    explicit WorkspaceAiLimitNotifier(Deps deps);
    ~WorkspaceAiLimitNotifier() override;

    const QString& userId() const { return _userId; }
    // Never fails: a failure becomes the workspace's error text.
    [[nodiscard]] QCoro::Task<void> fetch(QString workspaceId);
    // Shows the preview at once; on a refusal puts the earlier record back and rethrows.
    [[nodiscard]] QCoro::Task<void> setLimit(QString workspaceId, std::optional<double> limit);
    // Every opened workspace, all at once.
    [[nodiscard]] QCoro::Task<void> fetchOpened();
    [[nodiscard]] QCoro::Task<void> applyEvent(InboxEvent event);

    static QString copyKey(const QString& userId, const QString& workspaceId);

private:
    void onDispose() override;
    void showCopy(const QString& workspaceId);
    void storeCopy(const WorkspaceAiLimit& record);
    TeamService& teams() const;
    Preferences& preferences() const;

    QString _userId;
    TeamService* _teams;
    std::function<QCoro::Task<WorkspaceAiLimit>(QString)> _get;
    std::function<QCoro::Task<WorkspaceAiLimit>(QString, std::optional<double>)> _patch;
    Preferences* _preferences;
    std::unique_ptr<GatewayCatchUp<InboxEvent>> _live;
};

// The signed-in user's holder; made anew when that user changes.
extern const Provider<WorkspaceAiLimitNotifier> workspaceAiLimitProvider;

} // namespace tolvik
