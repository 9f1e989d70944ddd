#pragma once

#include <QString>

namespace tolvik {

class WindowHostChannels;

// Serves "tolvik/floating_window" on every window's endpoint: "configureFloatingWindow" lifts the
// calling endpoint's own window (never one chosen by the id it sends), "requestRestoreCall" hands
// its arguments on, untouched, to "restoreCall" of "tolvik/restore_call" on the main window's
// endpoint. It shares nothing with the app but these channels.
class FloatingWindowPlugin
{
public:
    static inline const QString kChannel = QStringLiteral("tolvik/floating_window");
    static inline const QString kRestoreChannel = QStringLiteral("tolvik/restore_call");
    static inline const QString kRestoreMethod = QStringLiteral("restoreCall");

    // Called by the window set-up for every endpoint, the main window's first: the first
    // registration of the process keeps its endpoint as the main one for good.
    static void registerWith(WindowHostChannels& endpoint);

    // The main endpoint; null before any registration or once the main window is gone (it is
    // never replaced by a later one).
    static WindowHostChannels* mainEndpoint();

    // Forgets the main endpoint, as in a new process.
    static void resetForTesting();
};

} // namespace tolvik
