#pragma once

#include <QWidget>

namespace tolvik {

// The task page's property controls with fixture data: the row of a task, a template and a
// read-only task; the goal chip's three forms; stage chips with a pending and a failed move; a
// pipelines summary; the relations strip loading and loaded.
class TaskPropertiesGallery : public QWidget
{
public:
    explicit TaskPropertiesGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
