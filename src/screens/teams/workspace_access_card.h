#pragma once

#include "models/sharing/access_level.h"
#include "models/sharing/share_sources.h"
#include "models/teams/team_enums.h"
#include "models/teams/team_member.h"
#include "utils/time/instant.h"
#include "widgets/access/access_card.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;

// Members shown under one heading.
struct WorkspaceAccessSection
{
    std::optional<QString> caption;
    QString key;
    QList<TeamMember> members;
    QString title;
};

// What the people directory hands the workspace access card.
struct WorkspaceAccessCardInputs
{
    QString teamId;
    std::optional<QString> workspaceName; // none: "this workspace"
    QList<WorkspaceAccessSection> sections;
    std::optional<QString> viewerId;
    bool canManage = false;     // owner or admin
    bool viewerIsOwner = false;
    std::optional<QString> lockedMemberId; // never changed nor removed
    std::function<QWidget*(const TeamMember&)> trailingFor;
    std::function<AccessCardConfig::MenuExtras(const TeamMember&)> menuFor;
    AccessCardConfig::Builder emptyState;
    AccessCardConfig::Builder header;
    std::function<QWidget*(const TeamMember&)> cellsFor;
    std::function<std::optional<QString>(const TeamMember&)> captionFor;
};

// "owner · Designer · Figma · Sees history from 3 Mar": the parts that apply.
std::optional<QString> workspaceAccessDetail(const TeamMember& member, const std::optional<Instant>& historyStart);
// The menu entries a member's row offers, in order, besides the caller's own.
QStringList workspaceAccessMenuEntries(const WorkspaceAccessCardInputs& inputs, const TeamMember& member,
                                       bool hasHistoryStart);

// A workspace's roster on the shared access card: roles as access levels,
// optimistic role changes and removals, ownership transfer, guest changes,
// sharing the full history and invitations of people found by the roster search.
class WorkspaceAccessCard : public QWidget
{
public:
    WorkspaceAccessCard(StateContainer& state, WorkspaceAccessCardInputs inputs, QWidget* parent = nullptr);
    ~WorkspaceAccessCard() override;

    // New inputs keep the pending changes that they do not settle.
    void setInputs(WorkspaceAccessCardInputs inputs);
    AccessCard* card() const { return _card; }
    const QMap<QString, TeamMemberRole>& pendingRoles() const { return _pendingRoles; }
    const QSet<QString>& removing() const { return _removing; }
    // The member with that id as shown (its pending role applied).
    std::optional<TeamMember> memberOf(const QString& userId) const;

    // The card's operations; refusals throw with the text to show.
    [[nodiscard]] QCoro::Task<QList<AccessCandidate>> candidates(QString query);
    [[nodiscard]] QCoro::Task<void> add(AccessCandidate candidate, AccessLevel level);
    [[nodiscard]] QCoro::Task<void> setLevel(AccessRow row, AccessLevel level);
    [[nodiscard]] QCoro::Task<void> remove(AccessRow row);
    [[nodiscard]] QCoro::Task<void> setRole(QString userId, TeamMemberRole role, QString failureText);
    // A menu's role change: a snack bar with the outcome.
    [[nodiscard]] QCoro::Task<void> roleAction(TeamMember member, TeamMemberRole role, QString success, QString failure);
    // Asks first; a confirmed transfer makes the member the owner.
    [[nodiscard]] QCoro::Task<void> transferOwnership(TeamMember member);

private:
    // `touched`: the only people whose rows' extras may have changed; none: anyone's.
    void rebuild(std::optional<QSet<QString>> touched = std::nullopt);
    bool historyAllowed() const;
    std::optional<Instant> historyStartOf(const TeamMember& member) const;
    AccessCardConfig::MenuExtras menuFor(const TeamMember& member);
    void snack(const QString& text);

    QPointer<StateContainer> _state;
    WorkspaceAccessCardInputs _inputs;
    AccessCard* _card = nullptr;
    QMap<QString, TeamMemberRole> _pendingRoles;
    QSet<QString> _removing;
    QObject* _historyWatch = nullptr;
};

} // namespace tolvik
