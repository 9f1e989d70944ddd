// The restart tour: a driver runs the real stand-in program and starts the app again and again
// over one private home, each start in its own session bus with a real Secret Service
// (gnome-keyring), or with no bus at all. Each start is this program again in --restart-step
// mode; it prints "PASS"/"FAIL" lines the driver keeps.
//   tour_restart_start.cpp   one start: what it reads of the app, its steps, its entry
//   tour_restart_kills.cpp   the starts killed mid-edit and at the reconnect, and the ones after
//   tour_restart_driver.cpp  the driver: the homes, the buses, the stand-in, the verdicts
#pragma once

#include "tour_kit.h"

#include "models/user/user.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <optional>

class QObject;
class QProcess;

namespace tolvik {
class StateContainer;
} // namespace tolvik

inline constexpr int kRestartStartCapMs = 30000;
inline constexpr int kRestartBackCapMs = 60000;  // the backend is back: reconnected within this
inline constexpr int kRestartPromptWaitMs = 4000; // how long the tour leaves the keyring prompt up
inline constexpr int kRestartChildCapMs = 150000;
inline constexpr const char* kRestartDemoEmail = "demo@tolvik.local";
inline constexpr const char* kRestartWorkspace = "Tolvik Demo";

struct RestartVerdict
{
    bool pass = false;
    QString saw;
};

// A scenario's "PASS"/"FAIL" line, as the driver reads it.
void restartReport(const QString& scenario, const RestartVerdict& verdict);

// What a start reads of the app.
tolvik::StateContainer* restartState(TourContext& context);
std::optional<tolvik::User> restartSignedInUser(TourContext& context);
QString restartBannerText(TourContext& context);
bool restartOnSignInScreen(TourContext& context);
// The shell (any page but sign-in) or the sign-in screen, whichever shows first.
[[nodiscard]] QCoro::Task<bool> restartWaitForFirstPage(TourContext& context);

void restartStopProcess(QProcess* process);

// The starts that kill the app and the starts after them (tour_restart_kills.cpp).
[[nodiscard]] QCoro::Task<void> restartStepKillEdit(TourContext& context);
[[nodiscard]] QCoro::Task<void> restartStepAfterKill(TourContext& context);
[[nodiscard]] QCoro::Task<void> restartStepKillMixed(TourContext& context, QStringList backendCommand);
[[nodiscard]] QCoro::Task<void> restartStepAfterKillMixed(TourContext& context, QStringList backendCommand);

struct RestartStepOptions
{
    QString step;
    QString outDir;
    QString keyring;
    QStringList backendCommand;
    quint16 port = 0;
};

// One start of the app, the step its options name; its exit code.
int restartChild(int argc, char** argv, const RestartStepOptions& options);
// The whole restart tour, each start this program (`self`) again; its exit code.
int restartDriver(const QString& self, const QString& outDir, bool keep);
