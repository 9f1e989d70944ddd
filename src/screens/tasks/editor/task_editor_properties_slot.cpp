#include "screens/tasks/editor/task_editor_slots.h"

#include "screens/tasks/editor/properties/task_properties_binding.h"
#include "screens/tasks/editor/properties/task_relations_binding.h"
#include "widgets/tasks/properties/task_properties_row.h"
#include "widgets/tasks/properties/task_relations_strip.h"

namespace tolvik {

TaskPropertiesRowSlot makeTaskPropertiesRow(StateContainer& state, const TaskPropertiesRowContext& context,
                                            QWidget* parent)
{
    auto* row = new TaskPropertiesRow(parent);
    TaskPropertiesBinding::Config config;
    config.onUpdate = context.updateField;
    config.onDiscuss = context.openDiscussion;
    config.onCycleChanged = context.reload;
    auto* binding = new TaskPropertiesBinding(state, row, std::move(config));
    binding->setTask(context.task, context.editable, context.openingDiscussion);
    // The binding is the row's child, so it goes with the row.
    return {row, [binding](const TaskPropertiesRowContext& next) {
                binding->setTask(next.task, next.editable, next.openingDiscussion);
            }};
}

QWidget* makeTaskRelationsStrip(StateContainer& state, const TaskPropertiesRowContext& context, QWidget* parent)
{
    auto* strip = new TaskRelationsStrip(parent);
    TaskRelationsBinding::Config config;
    config.onChanged = context.updateField;
    auto* binding = new TaskRelationsBinding(state, strip, std::move(config));
    binding->setTask(context.task, context.editable);
    return strip;
}

} // namespace tolvik
