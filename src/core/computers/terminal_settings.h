#pragma once

#include "core/preferences/synced_preference.h"
#include "terminal_emulator/ui/terminal_style.h"
#include "utils/json/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace tolvik {

inline constexpr double kTerminalFontSizeMin = 9;
inline constexpr double kTerminalFontSizeMax = 24;
inline constexpr double kTerminalFontSizeDefault = 13;
inline constexpr int kTerminalSnippetsMax = 50;
inline constexpr int kTerminalSnippetNameMax = 80;
inline constexpr int kTerminalSnippetTextMax = 4000;

// The text size and cursor shape of every terminal ("fontSize", "cursorStyle"; other keys kept).
const SyncedPreference<Json>& terminalSettingsPreference();
// The user's snippets: {"items": [{"id", "name", "text"}, ...]}.
const SyncedPreference<Json>& terminalSnippetsPreference();

// A "fontSize" that is a number from 9 to 24; nothing otherwise.
std::optional<double> terminalFontSize(const Json& settings);
// Delta 0 goes back to the default size; otherwise the size, rounded, moved and clamped.
Json zoomedTerminalSettings(const Json& settings, int delta);
// "block", "bar" or "underline": what the panel shows as chosen.
QString terminalCursorStyleKey(const Json& settings);
Json withTerminalCursorStyle(const Json& settings, const QString& key);
// The emulator's style; the theme pack's monospace family, when given, is tried first.
term::TerminalStyle terminalTextStyle(const Json& settings, const QString& monoFamily = {});
term::TerminalCursorType terminalCursorType(const Json& settings);

struct TerminalSnippet
{
    QString id;
    QString name;
    QString text;
    Json toJson() const;
    bool operator==(const TerminalSnippet&) const = default;
};

// The well-formed items, in order; anything else in the list is skipped.
std::vector<TerminalSnippet> terminalSnippets(const Json& snippets);
Json terminalSnippetsJson(const std::vector<TerminalSnippet>& snippets);
// A new snippet with a fresh id, the name trimmed and both cut to their limits; none for a blank
// name or an empty command.
std::optional<TerminalSnippet> makeTerminalSnippet(const QString& name, const QString& text);
std::vector<TerminalSnippet> withoutTerminalSnippet(const std::vector<TerminalSnippet>& snippets, const QString& id);

} // namespace tolvik
