#include "screens/task_editor/task_duplicates_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/task_notifier.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/themed_label.h"

#include <QVBoxLayout>

namespace tolvik {

TaskDuplicatesSection::TaskDuplicatesSection(StateContainer& state, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("taskDuplicatesSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(0);
    // Only a change of the task list can change the groups.
    listen(
        select(state.read(taskProvider), [](const TaskState& s) { return s.tasks; }), this,
        [this](const QList<Task>& tasks) { showGroups(duplicateTopLevelTitleGroups(tasks)); }, true);
}

QString TaskDuplicatesSection::lineText(const DuplicateTitleGroup& group)
{
    return QStringLiteral("%1 tasks titled \u201C%2\u201D").arg(group.tasks.size()).arg(group.title);
}

void TaskDuplicatesSection::showGroups(QList<DuplicateTitleGroup> groups)
{
    if (groups == _groups && _shownOnce)
        return;
    _groups = std::move(groups);
    _shownOnce = true;
    QLayout* column = layout();
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    setVisible(!_groups.isEmpty());
    if (_groups.isEmpty())
        return;
    auto* heading = new ThemedLabel(
        QStringLiteral("Duplicate titles"), [] { return AppleTypography::role(AppleTypography::semibold(), 12).toFont(); },
        [] { return currentTokens().ink(50); }, this);
    heading->setFixedHeight(28);
    column->addWidget(heading);
    for (const DuplicateTitleGroup& group : _groups) {
        auto* row = new Pressable(this);
        row->setObjectName(QStringLiteral("taskDuplicatesSection.row"));
        row->setFixedHeight(28);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* label = new ThemedLabel(
            lineText(group), [] { return AppleTypography::role(AppleTypography::regular(), 12).toFont(); },
            [] { return currentTokens().colors.warning; });
        label->setTextFormat(Qt::PlainText);
        row->setContent(label);
        const QString first = group.tasks.first()->id;
        connect(row, &AppInteraction::tapped, this, [this, first] { Q_EMIT openTaskRequested(first); });
        column->addWidget(row);
    }
}

} // namespace tolvik
