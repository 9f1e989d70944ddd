#include "screens/settings/reveal_settings_anchor.h"

#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"

#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

namespace tolvik {

bool revealSettingsAnchor(StateContainer& state, QWidget* target, const QString& anchor)
{
    if (!target || !state.read(settingsAnchorProvider).consume(anchor))
        return false;
    QPointer<QWidget> guard(target);
    // After the pending layout pass, so the target has its place.
    QTimer::singleShot(0, target, [guard] {
        if (!guard)
            return;
        for (QWidget* up = guard->parentWidget(); up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                scroll->ensureWidgetVisible(guard, 0, 0);
                break;
            }
        }
    });
    return true;
}

} // namespace tolvik
