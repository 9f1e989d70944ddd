#include "screens/tasks/editor/task_editor_slots.h"

namespace tolvik {

TaskPropertiesRowSlot makeTaskPropertiesRow(StateContainer& state, const TaskPropertiesRowContext& context,
                                            QWidget* parent)
{
    // The properties row is made here once it exists; until then the place stays empty.
    Q_UNUSED(state);
    Q_UNUSED(context);
    Q_UNUSED(parent);
    return {};
}

QWidget* makeTaskRelationsStrip(StateContainer& state, const TaskPropertiesRowContext& context, QWidget* parent)
{
    // The relations strip is made here once it exists.
    Q_UNUSED(state);
    Q_UNUSED(context);
    Q_UNUSED(parent);
    return nullptr;
}

} // namespace tolvik
