#pragma once

#include <qcoro/qcorotask.h>

#include <QRect>
#include <QStringList>

#include <optional>

namespace tolvik {

// The desktop's share sheet for files. This desktop has none yet, so the
// default one puts the files on the clipboard as a URI list; tests install a
// recording one.
class SystemShareSheet
{
public:
    virtual ~SystemShareSheet() = default;
    // `anchor`: the rectangle the sheet points at, in window coordinates.
    [[nodiscard]] virtual QCoro::Task<void> shareFiles(QStringList paths, std::optional<QRect> anchor) = 0;

    // The sheet callers use when they are given none.
    static SystemShareSheet& desktop();
};

// Copies the files to the clipboard (a URI list, the paths as text).
class ClipboardShareSheet final : public SystemShareSheet
{
public:
    [[nodiscard]] QCoro::Task<void> shareFiles(QStringList paths, std::optional<QRect> anchor) override;
};

} // namespace tolvik
