#pragma once

#include "models/goals/goal_child.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace tolvik {

class CycleProgressTrack;

// A small, fully rounded, lightly filled pill in the caption style with tabular figures.
class StagePill : public QWidget
{
public:
    StagePill(const QString& text, bool muted, QWidget* parent = nullptr);
    const QString& text() const { return _text; }
    bool muted() const { return _muted; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont pillFont() const;

    QString _text;
    bool _muted;
};

// The progress of a goal's work: the track with its percent ("—" when none), the summary line
// and one wrapping line of stage pills per pipeline.
class GoalProgressBar : public QWidget
{
public:
    GoalProgressBar(const GoalProgress& progress, bool truncated, QWidget* parent = nullptr);

    CycleProgressTrack* track() const { return _track; }
    QLabel* percentLabel() const { return _percent; }
    QLabel* summaryLabel() const { return _summary; }
    QList<StagePill*> pills() const;

private:
    CycleProgressTrack* _track = nullptr;
    QLabel* _percent = nullptr;
    QLabel* _summary = nullptr;
};

} // namespace tolvik
