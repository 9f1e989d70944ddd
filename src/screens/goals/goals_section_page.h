#pragma once

#include "utils/time/clock.h"
#include "utils/time/instant.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace tolvik {

class AlphaTag;
class GoalsFiltersButton;
class StateContainer;
struct GoalsNavigation;

struct GoalsSectionPageConfig
{
    QString title;
    QString caption;
    QList<QWidget*> actions; // taken over; the goals filters button always follows them
    QWidget* body = nullptr; // taken over
};

// The frame of the full-width goals screens: a header with the title, the caption, the alpha tag
// under 768 points, the actions and the filters button last, over the body. After its first
// frame it makes "goals" the active feature (once) and re-reads today, then again at every
// local midnight while it lives.
class GoalsSectionPage : public QWidget
{
    Q_OBJECT

public:
    GoalsSectionPage(StateContainer& state, const GoalsNavigation& navigation, GoalsSectionPageConfig config,
                     QWidget* parent = nullptr);
    ~GoalsSectionPage() override;

    void setTitle(const QString& title, const QString& caption);
    QString title() const;
    QString caption() const;
    bool showsAlphaTag() const;
    GoalsFiltersButton* filtersButton() const { return _filters; }
    QWidget* body() const { return _body; }

    // The next 00:00 of the local calendar after `now`, from the date (so a daylight-saving day
    // of 23 or 25 hours still ends at midnight).
    static Instant nextLocalMidnight(Instant now);
    // Whether a midnight re-read is scheduled.
    bool midnightArmed() const { return _midnight.isActive(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rereadToday();
    void refreshAlphaTag();

    QPointer<StateContainer> _state;
    QLabel* _title = nullptr;
    QLabel* _caption = nullptr;
    AlphaTag* _alpha = nullptr;
    GoalsFiltersButton* _filters = nullptr;
    QWidget* _body = nullptr;
    TimerHandle _midnight;
    QPointer<QWidget> _watchedWindow;
};

} // namespace tolvik
