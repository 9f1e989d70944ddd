#pragma once

#include <qcoro/qcorotask.h>

#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// What is handed to the share sheet.
struct SystemShareRequest
{
    QStringList files;
    // For targets that take text: the picture's address. Empty: the files' paths.
    QString text;
    // The rectangle the sheet points at, in window coordinates.
    std::optional<QRect> anchor;
};

// The desktop's share sheet for files. This desktop has none yet, so the
// default one copies: the files as a URI list and the address as text; tests
// install a recording one.
class SystemShareSheet
{
public:
    virtual ~SystemShareSheet() = default;
    [[nodiscard]] virtual QCoro::Task<void> share(SystemShareRequest request) = 0;

    // The sheet callers use when they are given none.
    static SystemShareSheet& desktop();
};

// Copies to the clipboard: the files as a URI list, with the text.
class ClipboardShareSheet final : public SystemShareSheet
{
public:
    [[nodiscard]] QCoro::Task<void> share(SystemShareRequest request) override;
};

} // namespace tolvik
