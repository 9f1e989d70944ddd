#include "screens/document_viewers/document_viewer_support.h"

#include "widgets/web/untrusted_web_view.h"

#include "core/config/app_constants.h"
#include "models/documents/document_file_error.h"
#include "models/documents/document_viewer_kinds.h"
#include "providers/documents/documents_state.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/documents/document_reads.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/web/web_editor_hosting.h"

#include <QPointer>
#include <QWidget>

namespace tolvik {

UntrustedWebEngine* untrustedWebEngineOf(StateContainer& state)
{
    return untrustedWebEngineFor(windowWebEditors(state));
}

UntrustedWebView* makeDocumentWebView(StateContainer& state, bool javaScript, QWidget* owner,
                                      std::function<bool(const UntrustedWebView*)> isCurrent,
                                      std::function<void(bool ended, bool failed)> changed)
{
    UntrustedWebPageOptions options;
    options.javaScript = javaScript;
    auto* view = new UntrustedWebView(untrustedWebEngineOf(state), options, owner);
    QObject::connect(view, &UntrustedWebView::pageStarted, owner, [view, isCurrent, changed] {
        if (isCurrent(view))
            changed(false, false);
    });
    QObject::connect(view, &UntrustedWebView::pageFinished, owner, [view, isCurrent, changed](bool ok) {
        if (isCurrent(view))
            changed(true, !ok);
    });
    return view;
}

std::optional<QString> officeViewerAddressFor(const QString& fileUrl)
{
    if (!AppConstants::isEnvironmentLoaded())
        return std::nullopt;
    const std::optional<QString> service = AppConstants::environmentValue(QStringLiteral("OFFICE_VIEWER_URL"));
    if (!service || service->trimmed().isEmpty())
        return std::nullopt;
    QList<QString> hosts;
    if (const auto known = AppConstants::environmentValue(QStringLiteral("OFFICE_VIEWER_HOSTS")))
        for (const QString& host : known->split(QLatin1Char(','), Qt::SkipEmptyParts))
            hosts << host.trimmed();
    return officeViewerAddress(fileUrl, *service, hosts);
}

QCoro::Task<QString> downloadCodeFileText(StateContainer& state, QString url)
{
    if (!state.process())
        throw DocumentFileException(QString::fromLatin1(kDocumentFileNotDownloaded) + QLatin1Char('.'), false);
    const QByteArray bytes = co_await state.read(documentReadsProvider).downloadBytes(url);
    co_return QString::fromUtf8(bytes);
}

QCoro::Task<void> downloadImportedFile(StateContainer& state, QWidget* context, Document document)
{
    QPointer<QWidget> guard(context);
    const auto host = [&guard]() -> SnackBarHost* { return guard ? SnackBarHost::forWidget(guard) : nullptr; };
    if (SnackBarHost* bars = host()) {
        SnackBarRequest progress;
        progress.text = QStringLiteral("Downloading file...");
        progress.busy = true;
        progress.durationMs = 2000;
        bars->show(progress);
    }
    SnackBarRequest outcome;
    try {
        if (!state.process())
            throw DocumentFileException(QString::fromLatin1(kDocumentFileNotOpened), false);
        const QString url = co_await state.read(documentReadsProvider).signedFileUrl(document);
        const QByteArray bytes = co_await state.read(documentReadsProvider).downloadBytes(url);
        const QString name = document.fileName.value_or(document.title);
        const SavedFile saved = saveDownloadedFile(bytes, name);
        outcome.text = QStringLiteral("File downloaded successfully!\nLocation: ") + saved.location
                       + QStringLiteral("\nFile: ") + name;
        outcome.tone = SnackBarTone::success;
    } catch (const DocumentFileException& error) {
        outcome.text = QStringLiteral("Failed to download file: ") + error.message();
        outcome.tone = SnackBarTone::failure;
        outcome.durationMs = 3000;
    } catch (const std::exception&) {
        outcome.text = QStringLiteral("Failed to download file. Please try again.");
        outcome.tone = SnackBarTone::failure;
        outcome.durationMs = 3000;
    }
    if (SnackBarHost* bars = host()) {
        bars->dismissCurrent();
        bars->show(outcome);
    }
}

} // namespace tolvik
