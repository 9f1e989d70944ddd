#pragma once

#include "providers/calls/call_overlay_controller.h"

#include <QPointer>
#include <QString>

namespace tolvik {

// The road by which a call page and the call registry feed the minimised pill of one window's
// overlay: given values replace the stored ones, absent ones stay. It keeps nothing of its own.
class MinimizedCallBubbleManager
{
public:
    explicit MinimizedCallBubbleManager(CallOverlayController& overlay) : _overlay(&overlay) {}

    void update(CallPillUpdate change);
    // Rebuilds the pill after a peer of `sessionId` joined, changed or left; another call's
    // peers change nothing and tell nobody.
    void refreshRemotes(const QString& sessionId);

private:
    QPointer<CallOverlayController> _overlay;
};

} // namespace tolvik
