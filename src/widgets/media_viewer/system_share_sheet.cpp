#include "widgets/media_viewer/system_share_sheet.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <stdexcept>

namespace tolvik {

SystemShareSheet& SystemShareSheet::desktop()
{
    static ClipboardShareSheet sheet; // holds nothing
    return sheet;
}

QCoro::Task<void> ClipboardShareSheet::share(SystemShareRequest request)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw std::runtime_error("No clipboard");
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : std::as_const(request.files))
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    data->setText(request.text.isEmpty() ? request.files.join(QLatin1Char('\n')) : request.text);
    clipboard->setMimeData(data);
    co_return;
}

} // namespace tolvik
