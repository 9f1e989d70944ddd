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
    if (_tapAction)
        _tapAction(frame);
}

void InAppAlerts::setTapAction(std::function<void(const AlertFrame&)> action)
{
    _tapAction = std::move(action);
}

void InAppAlerts::resetForSignOut()
{
    _tapAction = nullptr;
    dismiss();
}

} // namespace tolvik
