#pragma once

#include "prefs_scripted_service.h"

#include "providers/preferences/synced_preferences_notifier.h"
#include "utils/prefs/preferences.h"

#include <memory>

namespace tolvik::test {

// A synced store over `service` and `mirror` with no inbox and no reconnect
// hook, for tests that only read and write through it; not loaded yet.
inline std::unique_ptr<SyncedPreferencesNotifier> unhookedSyncedPreferences(ScriptedPreferencesService& service,
                                                                           Preferences& mirror)
{
    SyncedPreferencesNotifier::Options options;
    options.service = &service;
    options.mirror = &mirror;
    options.flushOnQuit = false;
    options.listenInbox = [](const QString&, std::function<void(const Json&)>) { return std::function<void()>([] {}); };
    options.onReconnect = [](std::function<void()>) { return std::function<void()>([] {}); };
    return std::make_unique<SyncedPreferencesNotifier>(std::move(options));
}

} // namespace tolvik::test
