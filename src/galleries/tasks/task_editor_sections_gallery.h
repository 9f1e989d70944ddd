#pragma once

#include <QWidget>

namespace tolvik {

enum class TaskEditorSectionsLook {
    subtasks, // grouped by stage, flat and filled, empty, read-only
    work,     // suggestions, key results (checklist, empty, read-only) and automations
    rewards,  // the reward effects and range editors, editable and read-only, with chips
    team,     // team (editor, assigned, reader, busy), decisions and net rewards, wide and narrow
    threads,  // threads & rooms (own room, thread, call, e-mail, a failed move, elsewhere, empty) and the screenshot
};

// The task page's linked sections with fixture values, side by side.
class TaskEditorSectionsGallery : public QWidget
{
public:
    explicit TaskEditorSectionsGallery(TaskEditorSectionsLook look, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
