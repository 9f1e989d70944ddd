#pragma once

#include "models/time_tracking/tracker_actions.h"
#include "models/time_tracking/tracker_wendo_line.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace tolvik {

class StateContainer;
class TrackerWendo;

// What the main tracker actions read from the tracker; unset: nothing tracked yet.
struct TrackerMainActionsHost
{
    // The tracker's state data fitted into a UTF-8 size budget; none: an empty object.
    std::function<Json(qint64 budgetBytes)> trackerData;
    // A chip's reference object for the assistant; none: the chip's JSON.
    std::function<Json(const TrackerChip&)> chipRef;
};

// The main window's side of the tracker window's assistant actions: "ask_wendo",
// "mark_wendo_read" and "decide_card", and the "wendo…" fields of its view.
class TrackerMainActions : public QObject
{
public:
    static constexpr qint64 kDataBudgetBytes = 60000;
    static constexpr qint64 kRefsLimitBytes = 56000;
    static constexpr qint64 kSmallDataBudgetBytes = 4000;

    // Lives as long as the thread owner it is made for (its parent).
    TrackerMainActions(StateContainer& container, TrackerWendo& wendo, TrackerMainActionsHost host = {});

    static bool handles(const QString& action);
    // Throws TrackerActionFailed with the sentence to show, or the failure itself.
    [[nodiscard]] QCoro::Task<Json> run(QString action, Json args);

    // The data budget left beside chip references of that JSON size.
    static qint64 dataBudget(qint64 refsBytes);
    // "wendo" (the lines), "wendo_working", "wendo_thread_id", "wendo_read_at" (UTC ISO-8601).
    static Json viewFields(const TrackerWendo& wendo);

private:
    [[nodiscard]] QCoro::Task<Json> ask(Json args);
    [[nodiscard]] QCoro::Task<Json> decide(Json args);
    Json chipRef(const TrackerChip& chip) const;

    QPointer<StateContainer> _container;
    QPointer<TrackerWendo> _wendo;
    TrackerMainActionsHost _host;
};

} // namespace tolvik
