#pragma once

#include <QStringList>

class QWidget;

namespace tolvik {

// Where the focus stands inside a holder whose content is about to be built again, told by the
// names of its holders and, below the nearest named one, by type and place. A page that replaces
// its widgets puts the focus back on the same control of the new copy, so Tab goes on from the
// control just used instead of from the window's first stop.
struct FocusSpot
{
    QStringList path;
    bool keyboard = false; // the keyboard gave the focus: the new control shows its ring too
    bool held() const { return !path.isEmpty(); }
};

// The focus inside `holder` (not `holder` itself), or an empty spot.
FocusSpot focusSpotIn(const QWidget* holder);

// Puts the focus on the control at `spot` under `holder`. When that control cannot take it yet (a
// switch disabled while it saves), the focus waits on its nearest holder that can, without a ring,
// and false says the spot is still to be given back on the next build.
bool restoreFocusSpot(QWidget* holder, const FocusSpot& spot);

} // namespace tolvik
