#pragma once

#include "core/theme/apple_typography.h"
#include "models/goals/goal_status_look.h"

#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace tolvik {

struct AppTokens;
class TaskIconPainter;

// The look's hue in a theme: the pack's success, warning and destructive colours, ink 40 for
// muted, the task status colour of the brightness for a project.
QColor goalStatusColor(const GoalStatusLook& look, const AppTokens& tokens);

// A 28-point box with the look's glyph centred at 14 points (the task status icon for a
// project); the label is its tooltip.
class GoalStatusGlyph : public QWidget
{
public:
    static constexpr int kBox = 28;

    explicit GoalStatusGlyph(QWidget* parent = nullptr);
    ~GoalStatusGlyph() override;

    void setLook(const GoalStatusLook& look);
    const GoalStatusLook& look() const { return _look; }
    // Paints through `painter` (shared among rows); none: one of its own.
    void setIconPainter(std::shared_ptr<TaskIconPainter> painter);

    QSize sizeHint() const override { return {kBox, kBox}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GoalStatusLook _look;
    std::shared_ptr<TaskIconPainter> _painter;
};

// Where a reading came from; with an "updated" text it shows a click cursor, tells the text
// as its tooltip after 200 ms and reads as one button ("source. updated").
class GoalProvenanceNote : public QLabel
{
    Q_OBJECT

public:
    GoalProvenanceNote(const QString& source, std::optional<QString> updated, const TextStyle& style,
                       QWidget* parent = nullptr);

    const std::optional<QString>& updated() const { return _updated; }

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::optional<QString> _updated;
};

// The look's label in its colour, then "  ·  " and the provenance note when there is a source.
class GoalStatusText : public QWidget
{
    Q_OBJECT

public:
    GoalStatusText(const GoalStatusLook& look, const std::optional<QString>& source,
                   const std::optional<QString>& updated, const TextStyle& style, QWidget* parent = nullptr);

    QLabel* label() const { return _label; }
    GoalProvenanceNote* note() const { return _note; }

private:
    QLabel* _label = nullptr;
    GoalProvenanceNote* _note = nullptr;
};

} // namespace tolvik
