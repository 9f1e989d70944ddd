#include "screens/media_viewer/message_media_ops.h"

#include "screens/media_viewer/snack_bar_download_notices.h"
#include "utils/files/plain_file_name.h"
#include "utils/time/clock.h"
#include "widgets/common/snack_bar_host.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <exception>
#include <memory>
#include <stdexcept>

namespace tolvik {

namespace {

void mediaOpsNotify(const QPointer<SnackBarHost>& host, const QString& text, qint64 durationMs = 4000)
{
    if (host)
        host->show(SnackBarRequest{text, {}, {}, durationMs});
}

QString mediaOpsErrorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// Without a share panel the files go where a paste can take them.
void mediaOpsCopyToClipboard(const QStringList& paths, const std::optional<QString>& text)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    QStringList lines;
    if (text)
        lines.append(*text);
    for (const QUrl& url : urls)
        lines.append(url.toString());
    data->setText(lines.join(QLatin1Char('\n')));
    QGuiApplication::clipboard()->setMimeData(data);
}

// A save with no account to save as is a wiring fault of its caller, never a silent no-op.
const ChatMediaSaves& mediaOpsDownloads(const MessageMediaOps::Options& options)
{
    if (!options.downloads)
        throw std::invalid_argument("a media save needs the account's download service");
    return *options.downloads;
}

} // namespace

MessageMediaOps::MessageMediaOps() : MessageMediaOps(Options{}) {}

MessageMediaOps::MessageMediaOps(Options options) : _options(std::move(options)) {}

QCoro::Task<void> MessageMediaOps::downloadImage(QWidget* context, QString url, QString messageId) const
{
    const ChatMediaSaves& downloads = mediaOpsDownloads(_options);
    DownloadImageOptions options;
    options.messageId = std::move(messageId);
    co_await downloads.saveImage(std::make_shared<SnackBarDownloadNotices>(context), std::move(url), options);
}

QCoro::Task<void> MessageMediaOps::downloadVideo(QWidget* context, QString url, QString fileName,
                                                 QString messageId) const
{
    const ChatMediaSaves& downloads = mediaOpsDownloads(_options);
    DownloadFileOptions options;
    options.messageId = std::move(messageId);
    const QString name = fileName.trimmed().isEmpty() ? QStringLiteral("video.mp4") : fileName;
    co_await downloads.saveFile(std::make_shared<SnackBarDownloadNotices>(context), std::move(url), name, options);
}

void MessageMediaOps::refuseVideoEdit(QWidget* context)
{
    mediaOpsNotify(context ? SnackBarHost::forWidget(context) : nullptr, QStringLiteral("Editing is available for photos"),
                   kEditVideoNoticeMs);
}

QCoro::Task<QString> MessageMediaOps::localFileFor(QString url, QString name, bool ownMessage) const
{
    return messageMediaFileFor(shareRequest(_options, std::move(url), std::move(name), ownMessage));
}

MessageMediaFileRequest MessageMediaOps::shareRequest(const Options& options, QString url, QString name, bool ownMessage)
{
    MessageMediaFileRequest request;
    request.url = std::move(url);
    request.name = std::move(name);
    request.ownMessage = ownMessage;
    request.folder = options.temporaryFolder;
    return request;
}

QCoro::Task<void> MessageMediaOps::editImage(QWidget* context, QString url, QString fileName, bool ownMessage) const
{
    // The ops object may be gone once this waits: what it holds is copied first.
    const QPointer<QWidget> view(context);
    const QPointer<SnackBarHost> host(context ? SnackBarHost::forWidget(context) : nullptr);
    const auto editor = _options.hooks.editImage;
    const auto onEdited = _options.hooks.onEdited;
    try {
        if (!editor)
            throw std::runtime_error("The picture editor is not available");
        MessageMediaFileRequest request;
        request.url = std::move(url);
        request.name = std::move(fileName);
        request.fallbackName = QStringLiteral("image_%1.jpg").arg(Clock::instance().now().millis());
        request.ownMessage = ownMessage;
        request.forEditing = true;
        request.folder = _options.temporaryFolder;
        const QString path = co_await messageMediaFileFor(std::move(request));
        if (!view)
            co_return;
        const std::optional<QString> edited = co_await editor(view.data(), path);
        if (edited && onEdited)
            onEdited(*edited);
    } catch (const std::exception& error) {
        mediaOpsNotify(host, QStringLiteral("Could not open editor: ") + mediaOpsErrorText(error));
    }
}

QCoro::Task<void> MessageMediaOps::shareImage(QWidget* context, QString url, QString fileName,
                                              std::optional<QString> caption, bool ownMessage) const
{
    MediaShareFile file;
    file.name = fileName.isEmpty() ? std::nullopt : std::optional<QString>(fileName);
    file.url = std::move(url);
    file.ownMessage = ownMessage;
    QList<MediaShareFile> files;
    files.append(std::move(file));
    co_await shareFiles(context, std::move(files), std::move(caption));
}

QStringList MessageMediaOps::shareNames(const QList<MediaShareFile>& files, qint64 nowMs)
{
    QStringList names;
    const QString fallback = QStringLiteral("image_%1.jpg").arg(nowMs);
    for (int i = 0; i < files.size(); ++i) {
        const QString name = plainFileName(files[i].name.value_or(QString()), fallback);
        names.append(files.size() > 1 ? QStringLiteral("%1_%2").arg(i).arg(name) : name);
    }
    return names;
}

QRect MessageMediaOps::shareAnchor(const QWidget* context)
{
    const QScreen* screen = context && context->screen() ? context->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QSize size = screen->geometry().size();
    return QRect(0, 0, size.width(), size.height() / 2);
}

QCoro::Task<void> MessageMediaOps::shareFiles(QWidget* context, QList<MediaShareFile> files,
                                              std::optional<QString> caption) const
{
    // The ops object may be gone once this waits: everything it holds is copied first.
    const Options options = _options;
    const QPointer<QWidget> view(context);
    const QPointer<SnackBarHost> host(context ? SnackBarHost::forWidget(context) : nullptr);
    const QRect anchor = shareAnchor(context);
    const auto share = options.hooks.shareFiles;
    try {
        const QStringList names = shareNames(files, Clock::instance().now().millis());
        QStringList paths;
        for (int i = 0; i < files.size(); ++i)
            paths.append(co_await messageMediaFileFor(shareRequest(options, files[i].url, names[i], files[i].ownMessage)));
        std::optional<QString> text;
        if (caption && !caption->trimmed().isEmpty())
            text = caption->trimmed();
        if (share) {
            co_await share(view.data(), paths, text, anchor);
        } else {
            mediaOpsCopyToClipboard(paths, text);
            mediaOpsNotify(host, paths.size() == 1 ? QStringLiteral("Copied to clipboard")
                                                   : QStringLiteral("Copied %1 files to clipboard").arg(paths.size()),
                           2000);
        }
    } catch (const std::exception& error) {
        mediaOpsNotify(host, QStringLiteral("Failed to share image: ") + mediaOpsErrorText(error));
    }
}

} // namespace tolvik
