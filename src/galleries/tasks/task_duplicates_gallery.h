#pragma once

#include <QWidget>

namespace tolvik {

// The task list's duplicates card: collapsed, and expanded with two groups (a copy chosen to
// keep, one group deleting), wide and narrow.
class TaskDuplicatesGallery : public QWidget
{
public:
    explicit TaskDuplicatesGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
