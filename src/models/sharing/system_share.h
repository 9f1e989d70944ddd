#pragma once

#include <qcoro/qcorotask.h>

#include <QRect>
#include <QString>

#include <optional>

namespace tolvik {

// The operating system's share sheet. Opening it fails (a HostChannelError)
// where the desktop has none; callers fall back to copying.
class SystemShare
{
public:
    virtual ~SystemShare() = default;
    // `anchor`: the caller's rectangle on the screen, when it is laid out.
    [[nodiscard]] virtual QCoro::Task<void> shareText(QString text, std::optional<QRect> anchor) = 0;
};

} // namespace tolvik
