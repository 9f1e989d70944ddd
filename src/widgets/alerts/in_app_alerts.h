#pragma once

#include "models/notifications/alert_frame.h"

#include <QObject>
#include <QString>

#include <optional>

namespace tolvik {

// The process-wide presenter of in-app alerts: the current frame (none while
// nothing is shown), its dismissal and its taps. The alerts feature feeds it
// and follows `tapped`; AlertBannerHost draws it.
class InAppAlerts : public QObject
{
    Q_OBJECT

public:
    static InAppAlerts& instance();

    const std::optional<AlertFrame>& current() const { return _current; }
    void present(AlertFrame frame);
    void dismiss();
    // Dismisses the frame, then tells `tapped` about it.
    void tap();
    // Dismisses the frame and drops the signed-out user's tap listeners (the app runs it at
    // sign-out and account switch).
    void resetForSignOut();

Q_SIGNALS:
    void currentChanged();
    void tapped(const AlertFrame& frame);

private:
    std::optional<AlertFrame> _current;
};

} // namespace tolvik
