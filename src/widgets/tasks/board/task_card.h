#pragma once

#include "models/tasks/records/task.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;

namespace tolvik {

class Clock;
class TaskIconPainter;
class TaskTrackingIndicator;

struct TaskCardInputs
{
    Task task;
    // The task's children as the store holds them, when loaded: their count is the one shown.
    std::optional<QList<Task>> loadedSubtasks;
    // Draws the focus ring.
    bool selected = false;
    // The status chip at the end of the fact row and up to two title lines (stage boards),
    // instead of the chip in the title row and one title line (the kanban board).
    bool statusInMeta = false;
    // Without it the card neither reacts to hover or press nor tells taps (a drag copy).
    bool tappable = true;
    // Reads due dates against it; none: the process clock.
    const Clock* clock = nullptr;
};

// One fact of the card's fact row, in order.
struct TaskCardFact
{
    enum class Kind { due, subtasks, blocked, attachments, source, project };
    Kind kind;
    QString text;
    bool error = false;
    bool operator==(const TaskCardFact&) const = default;
};

// The card of one task on a board: the title row (priority icon, title, timer mark, sample
// badge, status chip), the parent title, a one-line plain preview of the description and the fact row (due
// date, subtasks, "Blocked", attachments, source, project mark, assignees). Paints itself.
class TaskCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPadding = 12;

    explicit TaskCard(TaskCardInputs inputs, QWidget* parent = nullptr);
    ~TaskCard() override;

    void setInputs(TaskCardInputs inputs);
    const TaskCardInputs& inputs() const { return _inputs; }
    // The letters drawn in the assignees' circles, first assignee first.
    QStringList avatarTexts() const;
    // Drops a press in progress without a tap (the board took the pointer for a drag).
    void cancelPress();

    // The parent title of the first parent link that has a non-empty one.
    static std::optional<QString> parentTitleOf(const Task& task);
    // The fact row's facts by the clock's time (assignees and the status chip aside).
    static QList<TaskCardFact> factsOf(const Task& task, const Clock& clock,
                                       const std::optional<QList<Task>>& loadedSubtasks = std::nullopt);

    std::optional<QString> parentTitle() const { return _parentTitle; }
    // None when the description previews as nothing.
    std::optional<QString> preview() const { return _preview; }
    const QList<TaskCardFact>& facts() const { return _facts; }
    // Hovered or pressed; never without taps.
    bool isHighlighted() const;
    // The timer mark after the title, made anew for each task shown; whoever shows the card
    // tells it whether a timer runs.
    TaskTrackingIndicator* trackingIndicator() const { return _tracking; }
    // Where the title ends, before the timer mark, the sample badge and the status chip.
    int titleRight() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void derive();
    bool hasFactRow() const;
    int titleLines() const;
    QRect attachmentBox() const;
    int statusChipWidth() const;
    int sampleBadgeWidth() const;
    // Right of the title: the sample badge and the status chip, without the timer mark.
    int markRight() const;
    void placeTracking();
    // Paints anew on the next frame.
    void refresh();
    void paintCard(QPainter& painter);

    TaskCardInputs _inputs;
    std::optional<QString> _parentTitle;
    std::optional<QString> _preview;
    QList<TaskCardFact> _facts;
    std::unique_ptr<TaskIconPainter> _icons;
    TaskTrackingIndicator* _tracking = nullptr;
    QPixmap _picture;
    mutable int _titleLines = 2;
    bool _hovered = false;
    bool _pressed = false;
};

} // namespace tolvik
