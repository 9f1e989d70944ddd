#pragma once

#include "models/stages/stage_group.h"
#include "models/tasks/records/task.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;

namespace tolvik {

class Clock;
class KeyedList;
class StageBoardCardEntry;

// What a paging owner says of one column.
struct StageColumnState
{
    bool hasMore = false; // a further page exists
    bool loading = false; // that page is loading
    bool failed = false;  // the column's last read failed: its cards may be stale
    bool operator==(const StageColumnState&) const = default;
};

struct StageBoardInputs
{
    StageGroup group;
    // Stage key to its cards, top first; a stage without an entry shows an empty column.
    QHash<QString, QList<Task>> columns;
    // Empty when the owner does not page.
    QHash<QString, StageColumnState> columnStates;
    // Cards drawn with the error mark (their last move failed).
    QSet<QString> highlighted;
};

namespace stage_board {
inline constexpr int kPadding = 16;
inline constexpr int kColumnGap = 12;
inline constexpr int kMinColumnWidth = 280;
inline constexpr int kCardGap = 8;
inline constexpr int kUnboundedHeight = 600;
inline constexpr int kTouchDragDelayMs = 200;
// Every column's width: the width less the padding and the gaps, shared, never below 280.
double columnWidth(double available, int stages);
} // namespace stage_board

// One pipeline as a board: a column per stage in the pipeline's order, each the stage's header
// with its count over a virtualised list of task cards. Owns no data: its owner passes the
// columns and is told of every move, open and page asked for; it keeps only the column a
// dragged card hovers over. Cards of tasks the user may not edit are shown only.
class StageBoard : public QWidget
{
    Q_OBJECT

public:
    // `clock` dates the cards; none: the process's.
    explicit StageBoard(QWidget* parent = nullptr, const Clock* clock = nullptr);
    ~StageBoard() override;

    void setInputs(StageBoardInputs inputs);
    const StageBoardInputs& inputs() const { return _inputs; }
    // Whether the signed-in user may edit a task (drag and keyboard moves); none: every task.
    void setCanEdit(std::function<bool(const Task&)> canEdit);
    bool canEdit(const Task& task) const;

    QScrollArea* scroller() const { return _scroll; }
    QWidget* columnWidget(const QString& stage) const;
    KeyedList* columnList(const QString& stage) const;
    int shownColumnWidth() const;
    std::optional<QString> hoveredStage() const { return _hovered; }

    // The first column, in stage order, that holds the task.
    std::optional<QString> columnOf(const QString& taskId) const;
    // What a column does as a dragged task enters (true: accepted), leaves and drops.
    bool dragEnter(const QString& stage, const QString& taskId);
    void dragLeave(const QString& stage);
    bool drop(const QString& stage, const QString& taskId);
    // A key pressed on the card of the task in `stage`; true when it moved the card.
    bool cardKey(const QString& taskId, const QString& stage, int key, bool alt);
    // The image under the pointer while the task's card is dragged: 280 wide, raised, unmarked.
    QPixmap dragImageFor(const Task& task) const;

Q_SIGNALS:
    void moveRequested(const tolvik::Task& task, const QString& from, const QString& to);
    void openRequested(const QString& taskId);
    void loadMoreRequested(const QString& stage);
    void retryRequested(const QString& stage);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Column;
    friend class StageBoardCardEntry;
    void rebuildColumns();
    void fillColumn(Column& column);
    void layoutColumns();
    void setHovered(std::optional<QString> stage);
    void startDrag(StageBoardCardEntry* entry);
    std::optional<Task> taskById(const QString& taskId) const;

    StageBoardInputs _inputs;
    std::function<bool(const Task&)> _canEdit;
    const Clock* _clock;
    QScrollArea* _scroll;
    QWidget* _row;
    std::vector<std::unique_ptr<Column>> _columns;
    std::optional<QString> _hovered;
};

} // namespace tolvik
