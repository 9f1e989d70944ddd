#pragma once

#include "core/calls/call_handoff_rules.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace tolvik {

class StateContainer;

// The neighbours start-up calls in order whose features are not built yet.
// Each owner installs its part here when it lands; an empty hook is skipped.
// Tests install recording stand-ins and reset them.
struct StartupHooks
{
    // A sub-window started as a process of its own ("multi_window", window id,
    // role); answers the process exit code. Unset: the tracker window's app for
    // its role, an empty view for any other.
    std::function<int(const QStringList& args)> runSubWindow;

    // Notification bridges attached before anything can arrive.
    std::function<void()> attachNotificationBridges;
    // The local browser-bridge server (started 3 s after the window).
    std::function<void()> startBrowserBridge;
    // Reads the window's chat state and teams list so they hydrate before
    // the first frame, and restores the cached personal team. Run once the
    // saved user's session began, and again over every later session.
    std::function<void(StateContainer& state)> hydrateEarlyState;
    // Binds the desktop tracker to its windows, tray and quit hook.
    std::function<void(StateContainer& state)> bindDesktopTracker;

    // initDesktopServices: the tray menu, the capture engine, meeting capture
    // and the tracker hot key (Ctrl+Alt+G).
    std::function<QCoro::Task<void>()> initSystemTray;
    std::function<void()> initCaptureEngine;
    std::function<QCoro::Task<void>()> initMeetingCapture;
    std::function<QCoro::Task<void>()> registerTrackerHotKey;

    // The root view's critical start: the store of recently left calls, the
    // presence service for the signed-in device.
    std::function<QCoro::Task<void>()> loadLastLeftSessions;
    std::function<void(const QString& userId)> startPresence;
    // The deferred start: the generative-AI client, the signed-in services
    // (call audio and integration, notifications, badges), the call listener
    // and the media cache cleaner.
    std::function<QCoro::Task<void>()> initGenerativeAi;
    std::function<QCoro::Task<bool>(const QString& userId)> authedBootstrap;
    // The call listener of the user; it hands every new signal to `onSignal`.
    std::function<void(const QString& userId, std::function<void(const CallSignal&)> onSignal)> startCallListener;
    std::function<void()> startMediaCacheCleaner;

    static StartupHooks& instance();
    static void resetForTesting();
};

} // namespace tolvik
