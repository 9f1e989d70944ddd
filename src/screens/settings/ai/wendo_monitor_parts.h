#pragma once

#include "core/theme/apple_typography.h"
#include "screens/settings/ai/wendo_monitor_section.h"

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace tolvik {

class ThemedLabel;

// Pieces the monitor's tabs share.
ThemedLabel* wendoText(const QString& text, WendoTone tone, TextStyle style, const char* name = nullptr);
// A centred spinner: a first load.
QWidget* wendoSpinnerBox();
QWidget* wendoCentred(QWidget* child);
// "Failed: " and the error's text, in the error colour.
QWidget* wendoFailure(const QString& error);
// A column inside a vertical scroll area whose bottom keeps `bottom` clear.
QScrollArea* wendoScrollColumn(QWidget* owner, QVBoxLayout** column, int bottom);

} // namespace tolvik
