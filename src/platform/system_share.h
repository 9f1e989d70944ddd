#pragma once

#include "models/sharing/system_share.h"

#include <qcoro/qcorotask.h>

#include <QRect>
#include <QString>

#include <optional>

namespace tolvik {

// Linux desktops offer no share sheet: every call answers "unavailable".
class LinuxSystemShare final : public SystemShare
{
public:
    [[nodiscard]] QCoro::Task<void> shareText(QString text, std::optional<QRect> anchor) override;
};

} // namespace tolvik
