#pragma once

#include "models/goals/goal.h"
#include "models/goals/goal_format.h"
#include "utils/time/instant.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace tolvik {

class GoalStatusGlyph;
class TaskIconPainter;

// The strategies folded under a goal's row.
struct GoalRowFold
{
    qsizetype count = 0;
    bool open = false;
    bool operator==(const GoalRowFold&) const = default;
};

// What a goal row shows; the list computes every flag.
struct GoalRowInputs
{
    Goal goal;
    std::optional<QString> parentId; // the row's parent in the list, not named in the meta line
    std::optional<GoalRowFold> fold;
    bool placeholder = false;        // a draft being created: takes no tap
    GoalNameLookup names;            // person names of the provenance; none: "a teammate"
    Instant now;                     // for "Updated …"
    int windowWidth = 1024;
};

// The 28-point chevron button that folds a goal's strategies; the turn eases over 150 ms.
class GoalRowFoldToggle : public QWidget
{
    Q_OBJECT

public:
    explicit GoalRowFoldToggle(QWidget* parent = nullptr);
    void setFold(bool open, const QString& title);
    bool isOpen() const { return _open; }
    double turn() const { return _turn; }

Q_SIGNALS:
    void toggled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool _open = false;
    bool _hot = false;
    bool _pressed = false;
    double _turn = 0;
    QVariantAnimation* _animation = nullptr;
};

// The blocked line: the blocked mark, the top blocker's reason and "· +n" for the others; hidden
// when the goal is not blocked or has no top blocker.
class GoalBlockedLine : public QWidget
{
public:
    explicit GoalBlockedLine(QWidget* parent = nullptr);
    void setGoal(const Goal& goal);
    QString reasonText() const;
    QString moreText() const;

private:
    QLabel* _mark = nullptr;
    QLabel* _reason = nullptr;
    QLabel* _more = nullptr;
};

// One goal, strategy, milestone or project: status glyph, title, meta line, measure and blocked
// line; a tap opens it (never a draft placeholder's). From 640 points the measure stands right of
// the text, from 768 the meta line keeps to two lines.
class GoalRow : public QWidget
{
    Q_OBJECT

public:
    explicit GoalRow(QWidget* parent = nullptr);
    ~GoalRow() override;

    void setInputs(GoalRowInputs inputs);
    const GoalRowInputs& inputs() const { return _inputs; }
    void setIconPainter(std::shared_ptr<TaskIconPainter> painter);

    QString titleText() const;
    // The meta line as read: its parts joined by "  ·  ".
    QString metaText() const;
    QString metaTip() const;
    bool metaLimited() const;
    bool measureBeside() const;
    QString measureText() const;
    bool isTappable() const;
    GoalRowFoldToggle* foldToggle() const { return _fold; }
    QWidget* foldSlot() const { return _foldSlot; }
    GoalBlockedLine* blockedLine() const { return _blocked; }
    GoalStatusGlyph* glyph() const { return _glyph; }

Q_SIGNALS:
    void openRequested(const QString& goalId);
    void foldToggled(const QString& goalId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rebuild();
    void placeMeasure();

    GoalRowInputs _inputs;
    QString _metaPlain;
    QWidget* _foldSlot = nullptr;
    GoalRowFoldToggle* _fold = nullptr;
    GoalStatusGlyph* _glyph = nullptr;
    QLabel* _title = nullptr;
    QLabel* _meta = nullptr;
    QWidget* _measure = nullptr;
    QLabel* _measureFirst = nullptr;
    QLabel* _measureSecond = nullptr;
    GoalBlockedLine* _blocked = nullptr;
    QWidget* _column = nullptr;
    bool _hot = false;
    bool _pressed = false;
    bool _beside = false;
};

} // namespace tolvik
