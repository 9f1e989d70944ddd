#pragma once

namespace tolvik {

class SyncedPreferencesNotifier;
class TerminalSettingsPanel;

// Shows the user's "terminals.settings" and "terminals.snippets" in the panel, again at each
// change, and writes what the panel tells back through the synced store.
void bindTerminalSettingsPanel(TerminalSettingsPanel& panel, SyncedPreferencesNotifier& store);

} // namespace tolvik
