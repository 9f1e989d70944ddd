#include "core/theme/focus_mode.h"

namespace tolvik {

QString focusModeKey(FocusMode mode)
{
    switch (mode) {
    case FocusMode::Me: return QStringLiteral("me");
    case FocusMode::Work: return QStringLiteral("work");
    case FocusMode::Community: return QStringLiteral("community");
    }
    return QStringLiteral("me");
}

QString focusModeText(FocusMode mode)
{
    return QStringLiteral("FocusMode.") + focusModeKey(mode);
}

QString focusModeName(FocusMode mode)
{
    switch (mode) {
    case FocusMode::Me: return QStringLiteral("Me");
    case FocusMode::Work: return QStringLiteral("Work");
    case FocusMode::Community: return QStringLiteral("Community");
    }
    return {};
}

QString focusModeDescription(FocusMode mode)
{
    switch (mode) {
    case FocusMode::Me: return QStringLiteral("Personal productivity and self-improvement");
    case FocusMode::Work: return QStringLiteral("Team collaboration and project management");
    case FocusMode::Community: return QStringLiteral("Public engagement and knowledge sharing");
    }
    return {};
}

char32_t focusModeIcon(FocusMode mode)
{
    switch (mode) {
    case FocusMode::Me: return 0xE19F;
    case FocusMode::Work: return 0xE062;
    case FocusMode::Community: return 0xE0E8;
    }
    return 0;
}

} // namespace tolvik
