#pragma once

#include "models/sharing/access_level.h"
#include "models/sharing/share_sources.h"
#include "models/teams/group_member_changes.h"
#include "models/teams/group_standing.h"
#include "models/teams/team.h"
#include "models/teams/team_member.h"
#include "widgets/access/access_card.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

namespace tolvik {

class UserStatuses;

// What the group page hands its people card.
struct GroupAccessCardInputs
{
    QString workspaceId;
    Team group;
    QList<Team> groups; // the workspace's, for moving someone
    QList<TeamMember> people;
    GroupStandingMap standing;
    std::optional<QString> myUserId;
    bool mayManage = false;
    QList<TeamMember> workspacePeople; // whom the add sheet finds
    // The add sheet's "Share earlier messages" switch (value, set); none: the feature is off.
    std::function<QWidget*(bool value, std::function<void(bool)> set)> shareHistorySwitch;
    UserStatuses* presence = nullptr; // the rows' presence; none: no presence
};

// The membership writes the card runs; each answers true when written (and told its effects).
struct GroupAccessWrites
{
    std::function<QCoro::Task<bool>(QString userId, QString name, bool shareHistory)> add;
    std::function<QCoro::Task<bool>(QString userId, QString name, bool lead, GroupStanding prior)> setLead;
    std::function<QCoro::Task<bool>(QString userId, QString name, GroupStanding prior)> remove;
    std::function<QCoro::Task<bool>(QString userId, QString name, GroupRef target, GroupStanding prior)> move;
    // The group to move someone to; none when dismissed. None given: the move panel.
    std::function<QCoro::Task<std::optional<Team>>(QWidget* context, Team current, QList<Team> groups,
                                                   QString name)>
        pickTarget;
};

// "Designer · via Web, Apps · Leads Tokens · Product Manager": the parts of a person's row.
std::optional<QString> groupAccessDetail(const TeamMember& person, const std::optional<GroupPersonStanding>& standing);

// The "People" card of a group's page: leads, members and guests on the shared access card.
// Every change shows at once and stays until the people list carries it; a refused one comes
// back with its failure text and "Retry" in the notice bar and on the row.
class GroupAccessCard : public QWidget
{
    Q_OBJECT

public:
    GroupAccessCard(GroupAccessCardInputs inputs, GroupAccessWrites writes, QWidget* parent = nullptr);
    ~GroupAccessCard() override;

    // A people list that differs from the last one settles the local changes it carries.
    void setInputs(GroupAccessCardInputs inputs);
    const GroupAccessCardInputs& inputs() const { return _inputs; }
    AccessCard* card() const { return _card; }
    const GroupAccessLocal& local() const { return _local; }
    bool shareHistory() const { return _shareHistory; }
    // The people as shown, in order.
    QList<TeamMember> members() const;
    // Drops the local changes for a person (an Undo's first step).
    void forget(const QString& userId);
    void openAddSheet();

    // The card's operations; a failure throws with the text the row shows.
    [[nodiscard]] QCoro::Task<QList<AccessCandidate>> candidates(QString query);
    [[nodiscard]] QCoro::Task<void> add(AccessCandidate candidate, AccessLevel level);
    [[nodiscard]] QCoro::Task<void> setLevel(AccessRow row, AccessLevel level);
    [[nodiscard]] QCoro::Task<void> remove(AccessRow row);
    [[nodiscard]] QCoro::Task<void> move(AccessRow row);

private:
    [[nodiscard]] QCoro::Task<void> optimistic(QString failureText, std::function<QCoro::Task<bool>()> write,
                                               std::function<void()> apply, std::function<void()> revert);
    void rebuild();
    AccessRow rowFor(const TeamMember& person) const;
    bool beneath(const QString& userId) const;
    GroupStanding prior(const AccessRow& row) const;

    GroupAccessCardInputs _inputs;
    GroupAccessWrites _writes;
    GroupAccessLocal _local;
    bool _shareHistory = false;
    AccessCard* _card = nullptr;
    // What the rows' menus were last drawn from: unchanged, only rows whose value changed are drawn again.
    std::optional<std::pair<bool, GroupStandingMap>> _menusFrom;
};

} // namespace tolvik
