#pragma once

#include <QWidget>

namespace tolvik {

// The task page's section kit: a section with its add pill, entity rows in every
// state (hovered, busy, removing, with an error, with new items), the soft
// buttons, the inline error and the add-section trigger, wide and in a narrow column.
class TaskSectionsGallery : public QWidget
{
public:
    explicit TaskSectionsGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The link picker's body in four looks: tasks with actions and statuses, threads
// with a further page, a first page still loading, and a failed search.
class TaskLinkPickerGallery : public QWidget
{
public:
    explicit TaskLinkPickerGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
