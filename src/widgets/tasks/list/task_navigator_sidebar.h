#pragma once

#include "widgets/display/task_status_icons.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

// The mark that a timer runs on a task, for the one-line places that show the task: a 12-point
// timer glyph in the primary colour between a leading and a trailing gap, told as an image
// "Timer running". Takes no space at all while it is not live; its binding decides that from
// the feature policy and the time-tracking state.
class TaskTrackingIndicator : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kGlyph = 12;

    TaskTrackingIndicator(QString taskId, int leadingGap = 0, int trailingGap = 0, QWidget* parent = nullptr);
    ~TaskTrackingIndicator() override;

    const QString& taskId() const { return _taskId; }
    bool isLive() const { return _live; }
    void setLive(bool live);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString _taskId;
    int _leading;
    int _trailing;
    bool _live = false;
    std::unique_ptr<TaskIconPainter> _painter;
};

} // namespace tolvik
