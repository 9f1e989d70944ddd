#pragma once

#include "models/teams/group_records.h"
#include "models/teams/ordered_groups.h"
#include "models/teams/team.h"

#include <QHash>

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

struct GroupsOverviewInputs
{
    std::optional<QList<Team>> groups; // none while they load
    QMap<QString, GroupSummary> summaries;
    bool admin = false;
    bool truncated = false; // the backend had more groups than were read
};

// Every group of the workspace in tree order, one line each: name, first lead, people and
// purpose. A line opens its group.
class GroupsOverview : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kIndentPerLevel = 16;
    static constexpr int kMaxIndentLevels = 3;

    explicit GroupsOverview(GroupsOverviewInputs inputs, QWidget* parent = nullptr);
    ~GroupsOverview() override;

    void setInputs(GroupsOverviewInputs inputs);
    // The name cell's indent at that depth.
    static int indentFor(int depth);

Q_SIGNALS:
    void openGroup(const QString& groupId);

private:
    class Delegate;
    friend class Delegate;

    void rebuild();
    QWidget* lineFor(const OrderedGroup& entry);

    GroupsOverviewInputs _inputs;
    QVBoxLayout* _column = nullptr;
    QWidget* _content = nullptr;
    QHash<QString, OrderedGroup> _rows;
};

} // namespace tolvik
