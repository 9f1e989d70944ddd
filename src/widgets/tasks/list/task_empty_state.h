#pragma once

#include "widgets/ui/controls/app_empty_state.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

// What a task list shows when it has nothing in it.
struct TaskEmptyStateConfig
{
    bool searching = false;
    AppEmptyStateVariant variant = AppEmptyStateVariant::list;
    std::optional<QString> title;
    std::optional<QString> message;
};

// The empty state of every task list: while searching "No matching tasks" (whatever
// title was given, and no action), else the given texts or the defaults and the action.
class TaskEmptyState : public QWidget
{
    Q_OBJECT

public:
    static constexpr char32_t kGlyph = 0xE07C; // check-circle

    // `action` is taken over; it is not shown while searching.
    explicit TaskEmptyState(TaskEmptyStateConfig config, QWidget* action = nullptr, QWidget* parent = nullptr);

    static QString titleFor(const TaskEmptyStateConfig& config);
    static QString messageFor(const TaskEmptyStateConfig& config);

    AppEmptyState* emptyState() const { return _empty; }
    QString title() const;
    QString message() const;
    // Null while searching or when none was given.
    QWidget* action() const;

private:
    AppEmptyState* _empty;
};

} // namespace tolvik
