#pragma once

#include "widgets/ui/controls/app_button.h"

#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace tolvik {

class SettingsText;
class StateContainer;

// The small pieces the calendar's pane and its answer and free-time rows are built of.
std::optional<QString> calendarPaneUserId(StateContainer& state);
// Wrapped body text, or a caption.
SettingsText* calendarPaneText(const QString& text, bool caption = false);
AppButton* calendarPaneButton(const QString& label, AppButtonVariant variant, AppButtonSize size = AppButtonSize::sm);
// The parts side by side, 8 apart, pushed to the start.
QWidget* calendarPaneRow(const QList<QWidget*>& parts);

} // namespace tolvik
