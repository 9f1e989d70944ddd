#include "widgets/cycles/cycle_status_colors.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/display/cycle_progress_track.h"

namespace tolvik {

QColor CycleStatusColors::cycleStatusDotColor(const AppTokens& tokens, const QColor& primary, CycleStatus status)
{
    switch (status) {
    case CycleStatus::upcoming:
        return tokens.ink(InkStep::ink30);
    case CycleStatus::active:
        return primary;
    case CycleStatus::cooldown:
        return tokens.ink(InkStep::ink40);
    case CycleStatus::completed:
        return tokens.ink(InkStep::ink20);
    }
    return tokens.ink(InkStep::ink30);
}

QColor CycleStatusColors::cycleStatusTextColor(const AppTokens& tokens, const QColor& primary, CycleStatus status)
{
    switch (status) {
    case CycleStatus::upcoming:
        return tokens.ink(InkStep::ink50);
    case CycleStatus::active:
        return primary;
    case CycleStatus::cooldown:
        return tokens.ink(InkStep::ink60);
    case CycleStatus::completed:
        return tokens.ink(InkStep::ink40);
    }
    return tokens.ink(InkStep::ink50);
}

QColor CycleStatusColors::cycleStatusDotColor(CycleStatus status)
{
    return cycleStatusDotColor(currentTokens(), primary(), status);
}

QColor CycleStatusColors::cycleStatusTextColor(CycleStatus status)
{
    return cycleStatusTextColor(currentTokens(), primary(), status);
}

QColor CycleStatusColors::primary()
{
    return CycleProgressTrack::fillColor();
}

} // namespace tolvik
