#pragma once

#include "core/theme/brightness.h"
#include "core/theme/focus_mode.h"

#include <QString>

#include <optional>

namespace tolvik {

// Which brightness the app shows and which theme pack is current.
struct ThemeState
{
    FocusMode focusMode = FocusMode::Me; // every state carries "me"
    Brightness brightness = Brightness::Light; // used when not following the system
    bool isSystemBrightness = true;
    QString themePackId = QStringLiteral("modern");

    // Replaces the given fields; the focus mode is always "me".
    ThemeState copyWith(std::optional<Brightness> brightness = std::nullopt,
                        std::optional<bool> isSystemBrightness = std::nullopt,
                        std::optional<QString> themePackId = std::nullopt) const
    {
        ThemeState next;
        next.focusMode = FocusMode::Me;
        next.brightness = brightness.value_or(this->brightness);
        next.isSystemBrightness = isSystemBrightness.value_or(this->isSystemBrightness);
        next.themePackId = themePackId.value_or(this->themePackId);
        return next;
    }

    // The focus mode does not take part: it is always "me".
    bool operator==(const ThemeState& other) const
    {
        return brightness == other.brightness && isSystemBrightness == other.isSystemBrightness
            && themePackId == other.themePackId;
    }

    // The brightness to show when the system shows `system`.
    Brightness shownBrightness(Brightness system) const { return isSystemBrightness ? system : brightness; }
};

// What a secondary window (the tracker) is handed: "me", the brightness name or
// nothing while following the system, and the pack id.
struct ThemeWindowMessage
{
    QString focusMode;
    std::optional<QString> brightness;
    QString themePackId;

    static ThemeWindowMessage from(const ThemeState& state)
    {
        ThemeWindowMessage m;
        m.focusMode = QStringLiteral("me");
        if (!state.isSystemBrightness)
            m.brightness = brightnessName(state.brightness);
        m.themePackId = state.themePackId;
        return m;
    }
    bool operator==(const ThemeWindowMessage&) const = default;
};

} // namespace tolvik
