#pragma once

#include <QWidget>

namespace tolvik {

// Task rows with fixture values, for screenshots: active, selected in selection mode, muted,
// expanded with its children, dragged, moving, trashed, deeply nested, a long title, overdue,
// mirrored, with every title mark, and one whose title is being edited in place.
class TaskRowsGallery : public QWidget
{
public:
    explicit TaskRowsGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
