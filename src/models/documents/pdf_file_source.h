#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

namespace tolvik {

// A PDF ready to render: a saved copy on disk, or the bytes just downloaded.
struct PdfFile
{
    QString localPath;
    QByteArray bytes;
    bool operator==(const PdfFile&) const = default;
};

// Where a PDF view gets its file. A failed load throws DocumentFileException with the
// sentence to show and whether the device is offline.
class PdfFileSource
{
public:
    virtual ~PdfFileSource() = default;
    // `renew`: ask for a fresh signed address instead of the cached one.
    [[nodiscard]] virtual QCoro::Task<PdfFile> load(bool renew) = 0;
};

} // namespace tolvik
