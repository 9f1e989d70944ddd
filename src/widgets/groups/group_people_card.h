#pragma once

#include "models/teams/group_member_changes.h"
#include "models/teams/group_standing.h"
#include "models/teams/team.h"
#include "models/teams/team_member.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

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

// The "People" card of a group's page as the page drives it; the teams screens make it on the shared
// access card (GroupAccessCard), which ranks above the groups' widgets.
class GroupPeopleCard : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // A people list that differs from the last one settles the local changes it carries.
    virtual void setInputs(GroupAccessCardInputs inputs) = 0;
    virtual const GroupAccessCardInputs& inputs() const = 0;
    virtual void openAddSheet() = 0;
};

} // namespace tolvik
