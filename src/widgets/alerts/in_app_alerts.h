#pragma once

#include "widgets/people/alert_picture_avatar.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// One in-app alert to show.
struct AlertFrame
{
    QString id;
    QString title;
    QString subtitle;
    QString body;
    AlertPictureConfig picture;
};

// The process-wide presenter of in-app alerts: the current frame (none while
// nothing is shown), its dismissal and what a tap on it does. The alerts
// feature feeds it; AlertBannerHost draws it.
class InAppAlerts : public QObject
{
    Q_OBJECT

public:
    static InAppAlerts& instance();

    const std::optional<AlertFrame>& current() const { return _current; }
    void present(AlertFrame frame);
    void dismiss();
    // Dismisses the frame and runs the tap action for it.
    void tap();
    void setTapAction(std::function<void(const AlertFrame&)> action);
    void resetForSignOut();

Q_SIGNALS:
    void currentChanged();

private:
    std::optional<AlertFrame> _current;
    std::function<void(const AlertFrame&)> _tapAction;
};

} // namespace tolvik
