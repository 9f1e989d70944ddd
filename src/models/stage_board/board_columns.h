#pragma once

#include "models/stages/stage_group.h"
#include "models/tasks/records/task.h"
#include "models/tasks/records/new_task.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tolvik {

struct GoalChild;

// One column of a stage board: a stage key and its cards, top first.
template <typename Card>
struct StageColumn
{
    QString stage;
    QList<Card> cards;

    bool operator==(const StageColumn&) const = default;
};

// The columns of a board in the pipeline's stage order; a stage key appears once.
template <typename Card>
using StageColumns = QList<StageColumn<Card>>;
using TaskColumns = StageColumns<Task>;

inline const QString& stageCardId(const Task& task)
{
    return task->id;
}

// The cards of the column with that key; nullptr when there is none.
template <typename Card>
const QList<Card>* columnCards(const StageColumns<Card>& columns, const QString& stage)
{
    for (const StageColumn<Card>& column : columns) {
        if (column.stage == stage)
            return &column.cards;
    }
    return nullptr;
}

// Every stage key of the group with no cards, in stage order (a repeated key keeps its first place).
TaskColumns emptyColumns(const StageGroup& group);

// The columns with the card moved to the top of `to`; the very same columns when from equals to or
// the card is not in `from`. Other columns keep their lists; a missing target column is added last.
template <typename Card>
StageColumns<Card> moveCard(const StageColumns<Card>& columns, const QString& cardId, const QString& from,
                            const QString& to)
{
    if (from == to)
        return columns;
    const QList<Card>* source = columnCards(columns, from);
    if (!source)
        return columns;
    const Card* moved = nullptr;
    for (const Card& card : *source) {
        if (stageCardId(card) == cardId) {
            moved = &card;
            break;
        }
    }
    if (!moved)
        return columns;
    StageColumns<Card> next = columns;
    const Card card = *moved;
    bool targetFound = false;
    for (StageColumn<Card>& column : next) {
        if (column.stage != from && column.stage != to)
            continue;
        QList<Card> kept;
        kept.reserve(column.cards.size() + 1);
        if (column.stage == to) {
            kept.append(card);
            targetFound = true;
        }
        for (const Card& other : column.cards) {
            if (stageCardId(other) != cardId)
                kept.append(other);
        }
        column.cards = std::move(kept);
    }
    if (!targetFound)
        next.append(StageColumn<Card>{to, QList<Card>{card}});
    return next;
}

// The columns with every task of that id given the status; columns and cards keep their order.
TaskColumns withCardStatus(const TaskColumns& columns, const QString& taskId, TaskStatus status);

// The tasks of the ids, in the ids' order; an id without a task is skipped.
QList<Task> inBoardOrder(const QStringList& ids, const QHash<QString, Task>& tasksById);

// The children's tasks in the group's columns: each child by its first place in the group, when
// that place's stage is one of the group's.
TaskColumns goalChildColumns(const QList<GoalChild>& children, const StageGroup& group);

// The group most children's places name; ties and no places at all favour the earlier group.
// `groups` must not be empty.
const StageGroup& busiestGroup(const QList<GoalChild>& children, const QList<StageGroup>& groups);

} // namespace tolvik
