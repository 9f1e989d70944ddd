#pragma once

#include <QWidget>

namespace tolvik {

// A page's child rows in both looks: the task list's nested rows and the navigator's compact
// ones (open and resolved threads, a person, a page, a task and another kind), then the two
// notes that stand in for no rows: loading and nothing to show.
class DocChildRowsGallery : public QWidget
{
public:
    explicit DocChildRowsGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
