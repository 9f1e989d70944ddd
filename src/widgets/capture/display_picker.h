#pragma once

#include "core/media/recordable_display.h"

#include <QWidget>

namespace tolvik {

class AppButton;

// The choice of screen before a recording, where X11 has more than one: the title, a tile per
// screen (its picture, name and size) and "Cancel". Tells the pick or the cancel by a signal.
class DisplayPicker : public QWidget
{
    Q_OBJECT

public:
    explicit DisplayPicker(QList<RecordableDisplay> displays, QWidget* parent = nullptr);

Q_SIGNALS:
    void chosen(int index);
    void cancelled();
};

// Shows the picker over the app's front window: the index chosen, or none when it was closed.
// Without a window to show it over, the first screen.
[[nodiscard]] QCoro::Task<std::optional<int>> showDisplayPicker(QList<RecordableDisplay> displays);

} // namespace tolvik
