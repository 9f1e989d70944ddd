#pragma once

#include <QPointer>
#include <QWidget>

namespace tolvik {

class TaskRowMenuButton;

// The task list's bulk bar (nothing selected, three selected with all selected, busy setting
// Done) and a task row's "…" menu, open as an editor of a nested task sees it.
class TaskBulkGallery : public QWidget
{
public:
    explicit TaskBulkGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPointer<TaskRowMenuButton> _openOnShow;
};

} // namespace tolvik
