#include "screens/media_viewer/snack_bar_download_notices.h"

#include "models/common/saved_file.h"
#include "widgets/common/snack_bar_host.h"

namespace tolvik {

namespace {
SnackBarHost* downloadNoticesHost(const QPointer<QWidget>& view)
{
    return view ? SnackBarHost::forWidget(view.data()) : nullptr;
}
} // namespace

bool SnackBarDownloadNotices::isMounted() const
{
    return downloadNoticesHost(_view) != nullptr;
}

void SnackBarDownloadNotices::showProgress(const QString& text)
{
    if (SnackBarHost* host = downloadNoticesHost(_view))
        host->show({text, {}, {}, kProgressMs});
}

void SnackBarDownloadNotices::showAlreadySaved(const QString& kindWord)
{
    if (SnackBarHost* host = downloadNoticesHost(_view)) {
        host->dismissCurrent();
        host->show({kindWord + QStringLiteral(" already saved to your device"), {}, {}, kAlreadySavedMs});
    }
}

void SnackBarDownloadNotices::showResult(const QString& successText, const SavedFile& saved)
{
    SnackBarHost* host = downloadNoticesHost(_view);
    if (!host)
        return;
    host->dismissCurrent();
    if (!saved.path)
        return;
    SnackBarRequest request;
    request.text = successText + QStringLiteral("\nLocation: ") + saved.location + QStringLiteral("\nFile: ") + saved.name;
    host->show(std::move(request));
}

void SnackBarDownloadNotices::showError(const QString& text)
{
    if (SnackBarHost* host = downloadNoticesHost(_view)) {
        host->dismissCurrent();
        host->show({text, {}, {}, kErrorMs});
    }
}

void SnackBarDownloadNotices::hideCurrent()
{
    if (SnackBarHost* host = downloadNoticesHost(_view))
        host->dismissCurrent();
}

} // namespace tolvik
