#pragma once

#include "models/sharing/access_level.h"
#include "models/sharing/share_sources.h"
#include "models/teams/group_standing.h"
#include "models/teams/team_member.h"
#include "widgets/access/access_card.h"
#include "widgets/groups/group_people_card.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

namespace tolvik {

// "Designer · via Web, Apps · Leads Tokens · Product Manager": the parts of a person's row.
std::optional<QString> groupAccessDetail(const TeamMember& person, const std::optional<GroupPersonStanding>& standing);

// The "People" card of a group's page: leads, members and guests on the shared access card.
// Every change shows at once and stays until the people list carries it; a refused one comes
// back with its failure text and "Retry" in the notice bar and on the row.
class GroupAccessCard final : public GroupPeopleCard
{
    Q_OBJECT

public:
    GroupAccessCard(GroupAccessCardInputs inputs, GroupAccessWrites writes, QWidget* parent = nullptr);
    ~GroupAccessCard() override;

    void setInputs(GroupAccessCardInputs inputs) override;
    const GroupAccessCardInputs& inputs() const override { return _inputs; }
    AccessCard* card() const { return _card; }
    const GroupAccessLocal& local() const { return _local; }
    bool shareHistory() const { return _shareHistory; }
    // The people as shown, in order.
    QList<TeamMember> members() const;
    // Drops the local changes for a person (an Undo's first step).
    void forget(const QString& userId);
    void openAddSheet() override;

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
