// What the tracker and quit journeys share: the Time Tracker settings and the never-track check as
// they show, tracking switched on from Settings as a person does it, and the app's end watched from
// inside: when its shutdown finishes, the stand-in must hold the tracker's
// last post saying tracking stopped and the end must have come within 3 s of the ask. The loop
// ends with the app, so the verdict is the tour's exit code, set here.
#pragma once

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/startup/app_shutdown.h"
#include "app_bootstrap/window/main_window.h"
#include "dev_backend.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "providers/time_tracking/desktop_tracker_notifier.h"
#include "providers/time_tracking/desktop_tracker_provider.h"
#include "screens/time_tracking/never_track_first_run.h"
#include "screens/time_tracking/never_track_rules.h"
#include "screens/time_tracking/tracker_settings_panel.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_button.h"

#include <nlohmann/json.hpp>

#include <QElapsedTimer>
#include <QTest>

#include <memory>

inline tolvik::TrackerSettingsPanel* trackerJourneyPanel(QWidget* window)
{
    if (!window)
        return nullptr;
    for (tolvik::TrackerSettingsPanel* panel : window->findChildren<tolvik::TrackerSettingsPanel*>())
        if (panel->isVisible() && !panel->isEmpty())
            return panel;
    return nullptr;
}

inline tolvik::NeverTrackFirstRun* trackerJourneyCheck(QWidget* window)
{
    if (!window)
        return nullptr;
    for (tolvik::NeverTrackFirstRun* check : window->findChildren<tolvik::NeverTrackFirstRun*>())
        if (check->isVisible())
            return check;
    return nullptr;
}

inline tolvik::DesktopTrackerNotifier* trackerJourneyTracker(TourContext& context)
{
    auto* state = context.application ? context.application->findChild<tolvik::StateContainer*>() : nullptr;
    return state ? state->read(tolvik::desktopTrackerProvider).state() : nullptr;
}

// Settings › Time Tracker, the switch, the never-track check's Start tracking; then the tracker runs.
[[nodiscard]] inline QCoro::Task<bool> trackerJourneyTrackingOn(TourContext& context, QString journey)
{
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::TolvikApp* root = tourRootView(context);
    if (!window || !state || !root)
        co_return tourFail(context, journey, journey, QStringLiteral("no main window"));
    state->read(tolvik::navigationProvider).setActiveFeature(QStringLiteral("settings"), QStringLiteral("timeTracker"));
    tourPrint(QStringLiteral("   opened /settings ") + tourOpen(*root, QStringLiteral("/settings")));
    // On a phone-wide window Settings opens on its list: the section is its row's page.
    const auto phoneRow = [window]() -> QWidget* {
        if (window)
            for (QWidget* row : window->findChildren<QWidget*>(QStringLiteral("settings-row-timeTracker")))
                if (row->isVisible())
                    return row;
        return nullptr;
    };
    auto listedOrShown = tourWaitUntil([window, phoneRow] { return trackerJourneyPanel(window) || phoneRow(); }, 10000);
    co_await std::move(listedOrShown);
    if (QWidget* row = trackerJourneyPanel(window) ? nullptr : phoneRow())
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    auto shown = tourCaptureWhen(context, journey, journey + QStringLiteral("-settings"),
                                 [window] { return trackerJourneyPanel(window) != nullptr; },
                                 QStringLiteral("the Time Tracker section did not show"));
    if (!co_await std::move(shown))
        co_return false;
    if (!trackerJourneyPanel(window)->trackSwitch()->value()) {
        trackerJourneyPanel(window)->trackSwitch()->toggle();
        auto reviewing = tourCaptureWhen(
            context, journey, journey + QStringLiteral("-first-run"),
            [window] {
                tolvik::NeverTrackFirstRun* check = trackerJourneyCheck(window);
                return check && !check->isChecking() && check->editor() && check->editor()->isVisible();
            },
            QStringLiteral("the never-track check did not come to its review"));
        if (!co_await std::move(reviewing))
            co_return false;
        tolvik::AppButton* start = trackerJourneyCheck(window)->startButton();
        QTest::mouseClick(start, Qt::LeftButton, {}, start->rect().center());
    }
    auto running = tourCaptureWhen(
        context, journey, journey + QStringLiteral("-tracking"),
        [&context] {
            tolvik::DesktopTrackerNotifier* tracker = trackerJourneyTracker(context);
            return tracker && tracker->state().running;
        },
        QStringLiteral("the tracker did not start"));
    co_return co_await std::move(running);
}

// Arms the check of the app's end; `asked` starts when the person confirms (or closes).
inline void quitJourneyExpectEnd(TourContext& context, const QString& journey, std::shared_ptr<QElapsedTimer> asked)
{
    auto* shutdown = context.application->findChild<tolvik::AppShutdown*>();
    if (!shutdown) {
        tourFail(context, journey, journey, QStringLiteral("the app has no shutdown"));
        return;
    }
    const int postsBefore = context.backend
                                ? int(context.backend->requestsTo(QStringLiteral("/api/v1/time-entries/activity"), "POST").size())
                                : 0;
    QObject::connect(shutdown, &tolvik::AppShutdown::finished, shutdown, [&context, journey, asked, postsBefore] {
        const qint64 took = asked->isValid() ? asked->elapsed() : -1;
        QString why;
        const QList<tolvik::devbackend::HttpRequest> posts =
            context.backend ? context.backend->requestsTo(QStringLiteral("/api/v1/time-entries/activity"), "POST")
                            : QList<tolvik::devbackend::HttpRequest>{};
        const nlohmann::ordered_json last = posts.isEmpty()
                                                ? nlohmann::ordered_json()
                                                : nlohmann::ordered_json::parse(posts.last().body.toStdString(), nullptr, false);
        if (posts.size() <= postsBefore || !last.is_object() || last.value("running", nlohmann::ordered_json(true)) != false)
            why = QStringLiteral("the stand-in has no last post saying tracking stopped");
        else if (took < 0 || took >= 3000)
            why = QStringLiteral("the app ended %1 ms after the ask, past 3 s").arg(took);
        tourReportFaults(context, journey + QStringLiteral(": the app's end"));
        // The app ends here, not at the tour's end: its contract record is written now.
        tourReportContract(context);
        for (const QString& fault : context.faults)
            tourPrintError(QStringLiteral("  ") + fault);
        if (!context.faults.isEmpty())
            context.failed = true;
        if (!why.isEmpty()) {
            tourPrint(QStringLiteral("   note: ") + why);
            tourPrintError(journey + QStringLiteral(": ") + why);
            context.failed = true;
        } else {
            tourPrint(QStringLiteral("   the app ended %1 ms after the ask, the stopped post on the stand-in").arg(took));
        }
        if (context.exitCode)
            *context.exitCode = context.failed ? 1 : 0;
    });
}

// Waits for the app's end; true only if it never came (the journey then fails).
[[nodiscard]] inline QCoro::Task<bool> quitJourneyAwaitEnd(TourContext& context, QString journey)
{
    auto ended = tourWaitUntil([] { return false; }, 10000);
    co_await std::move(ended);
    co_return tourFail(context, journey, journey + QStringLiteral("-still-open"), QStringLiteral("the app did not end"));
}

// The "Quit" of the confirmation in the main window, once it shows.
[[nodiscard]] inline QCoro::Task<bool> quitJourneyConfirm(TourContext& context, QString journey,
                                                          std::shared_ptr<QElapsedTimer> asked)
{
    QPointer<QWidget> window = context.application->mainWindow();
    const auto quitButton = [window]() -> tolvik::AppButton* {
        if (!window)
            return nullptr;
        for (tolvik::AppButton* button : window->findChildren<tolvik::AppButton*>())
            if (button->isVisible() && button->label() == QLatin1String("Quit"))
                return button;
        return nullptr;
    };
    auto asking = tourCaptureWhen(context, journey, journey + QStringLiteral("-confirm"),
                                  [quitButton] { return quitButton() != nullptr; },
                                  QStringLiteral("no \"Quit Tolvik?\" question"));
    if (!co_await std::move(asking))
        co_return false;
    tolvik::AppButton* quit = quitButton();
    asked->start();
    QTest::mouseClick(quit, Qt::LeftButton, {}, quit->rect().center());
    co_return true;
}
