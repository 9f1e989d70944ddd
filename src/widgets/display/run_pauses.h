#pragma once

#include "models/time_tracking/time_run.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QPointer>

#include <optional>
#include <vector>

namespace tolvik {

// A run's pauses in one line ("paused 12m · 2 pauses") with a chevron; tapped() opens or closes
// the list, which the owner keeps.
class RunPauseToggle : public AppInteraction
{
    Q_OBJECT

public:
    explicit RunPauseToggle(QWidget* parent = nullptr);

    void setRun(const TimeRun& run);
    void setExpanded(bool expanded);
    bool expanded() const { return _expanded; }
    QString text() const { return _text; }

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    QString _text;
    bool _expanded = false;
};

// One pause: its range of moments and its minutes; a button that asks to edit it when tappable.
class RunPauseLine : public AppInteraction
{
    Q_OBJECT

public:
    // `now`: one reading of the caller's clock, for which day is today.
    RunPauseLine(const TimeRunPause& pause, bool tappable, Instant now, QWidget* parent = nullptr);

    const TimeRunPause& pause() const { return _pause; }
    QString rangeText() const { return _range; }
    QString durationText() const { return _duration; }

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return 1.0; }
    std::optional<Qt::CursorShape> disabledCursor() const override { return std::nullopt; }

private:
    TimeRunPause _pause;
    QString _range;
    QString _duration;
};

// "Pauses" and a line for each pause; the editor the owner gives stands in the place of the pause
// being edited.
class RunPauseList : public QWidget
{
    Q_OBJECT

public:
    explicit RunPauseList(QWidget* parent = nullptr);

    // `editable`: lines ask to be edited by editRequested. `editor` (taken over) shows in place of
    // the pause whose entry id is `editingId`; without it that pause is a plain line.
    // `now`: one reading of the caller's clock, for which day is today.
    void setPauses(std::vector<TimeRunPause> pauses, bool editable, Instant now,
                   std::optional<QString> editingId = std::nullopt, QWidget* editor = nullptr);
    std::vector<RunPauseLine*> lines() const;
    QWidget* editor() const { return _editor; }

Q_SIGNALS:
    void editRequested(const TimeRunPause& pause);

private:
    QPointer<QWidget> _editor;
};

} // namespace tolvik
