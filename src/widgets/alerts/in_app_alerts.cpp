#include "widgets/alerts/in_app_alerts.h"

namespace tolvik {

InAppAlerts& InAppAlerts::instance()
{
    static InAppAlerts alerts;
    return alerts;
}

void InAppAlerts::present(AlertFrame frame)
{
    _current = std::move(frame);
    Q_EMIT currentChanged();
}

void InAppAlerts::dismiss()
{
    if (!_current)
        return;
    _current.reset();
    Q_EMIT currentChanged();
}

void InAppAlerts::tap()
{
    if (!_current)
        return;
    const AlertFrame frame = *_current;
    dismiss();
    Q_EMIT tapped(frame);
}

void InAppAlerts::resetForSignOut()
{
    disconnect(this, &InAppAlerts::tapped, nullptr, nullptr);
    dismiss();
}

} // namespace tolvik
