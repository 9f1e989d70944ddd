#pragma once

#include "core/startup/initial_sync_progress.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;

// The work the page drives, each step behind a function so the page stays a
// page and tests can script it. Unset steps fall back to the process's own.
struct PostLoginSyncSteps
{
    using Progress = std::function<void(double fraction, const QString& status)>;

    // The hosted session's access token; none without a session (seed skipped).
    std::function<std::optional<QString>()> accessToken;
    // Empty: AppConstants::backendUrl().
    QString backendUrl;
    // Notification set-up (initialize, then ask for permission); never awaited.
    std::function<QCoro::Task<void>()> setUpNotifications;
    // Copies the user's recent chats into the local chat database and reports progress.
    std::function<QCoro::Task<void>(QString userId, Progress progress)> initialSync;
    // Starts the main lists loading; not awaited.
    std::function<void()> prefetchAll;
    // Runs the callback (while the object lives) once the active workspace is chosen for the user,
    // or after a few seconds, so the first screen opens where they last worked.
    std::function<void(QObject* context, std::function<void()> then)> whenWorkspaceChosen;
};

// The page at "/post-login-sync": seeds a new account, copies the recent chats
// while showing progress, starts the main lists loading and, once the active
// workspace is chosen, opens "/tasks".
// When the copy fails it shows "Sync interrupted" with "Try again".
class PostLoginSyncScreen : public QWidget
{
    Q_OBJECT

public:
    using Navigate = std::function<void(const QString& location)>;

    static constexpr qint64 kFlowPeriodMs = 1800;

    PostLoginSyncScreen(StateContainer& state, Navigate navigate, PostLoginSyncSteps steps = {},
                        QWidget* parent = nullptr);
    ~PostLoginSyncScreen() override;

    double progress() const;
    QString statusText() const;
    bool hasFailed() const;
    std::optional<QString> failureDetail() const;
    // The percentage as shown: cut, not rounded ("99%" for 0.999).
    static QString percentText(double progress);
    // Runs "Try again".
    void retry();
    // Whether the flow animates (only while the page is on show).
    bool isFlowing() const;
    // Number of finished sync runs (tests wait on it).
    int runsFinished() const;

    // Shows fixed values without running anything (screenshots).
    void showForPreview(double progress, const QString& status, bool failed, std::optional<QString> detail);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The flow animates only while the page is seen.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Private;

    void startSync();
    void runFlow(bool run);
    void landOnTasks();
    void applyProgress(double fraction, const QString& status);
    void finishRun(bool ok, std::optional<QString> detail);
    void render();
    void restyle();

    std::unique_ptr<Private> _d;
};

} // namespace tolvik
