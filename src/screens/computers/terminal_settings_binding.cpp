#include "screens/computers/terminal_settings_binding.h"

#include "core/computers/terminal_settings.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "widgets/computers/terminal_settings_panel.h"

#include <QPointer>

namespace tolvik {

void bindTerminalSettingsPanel(TerminalSettingsPanel& panel, SyncedPreferencesNotifier& store)
{
    QPointer<SyncedPreferencesNotifier> guarded(&store);
    const auto show = [&panel, guarded] {
        if (!guarded)
            return;
        panel.setSettings(guarded->read(terminalSettingsPreference()));
        panel.setSnippets(guarded->read(terminalSnippetsPreference()));
    };
    show();
    QObject::connect(&store, &StateNotifierBase::changed, &panel, show);
    QObject::connect(&panel, &TerminalSettingsPanel::settingsWritten, &store,
                     [guarded](const Json& settings) {
                         if (guarded)
                             guarded->write(terminalSettingsPreference(), settings);
                     });
    QObject::connect(&panel, &TerminalSettingsPanel::snippetsWritten, &store,
                     [guarded](const Json& snippets) {
                         if (guarded)
                             guarded->write(terminalSnippetsPreference(), snippets);
                     });
}

} // namespace tolvik
