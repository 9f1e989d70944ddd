#include "services/cache/chat_media_download_service.h"

#include "models/chat/messages/chat_message.h"
#include "models/common/media_download_notices.h"
#include "services/media/signed_media_url_service.h"
#include "services/http/http_transport.h"
#include "services/media/chat_audio_mp3_service.h"
#include "services/media/media_manager.h"
#include "services/search/saved_media_tracker.h"
#include "utils/async/shared_result.h"
#include "utils/time/clock.h"

#include <QStringList>
#include <QUrl>

#include <exception>
#include <stdexcept>

namespace tolvik {

namespace {

// The lowered text after the last "." of the part before any "?"; empty when none.
QString chatDownloadExtension(const QString& text)
{
    const QString head = text.section(QLatin1Char('?'), 0, 0);
    const qsizetype dot = head.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : head.mid(dot + 1).toLower();
}

QString chatDownloadNowName(const QString& kind, const QString& extension)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(Clock::instance().now().millis()).toLocalTime();
    return ChatMediaDownloadService::mediaDisplayName(kind, extension, local);
}

bool chatDownloadShows(const ChatMediaDownloadService::Notices& notices)
{
    return notices && notices->isMounted();
}

// A save the media manager did not complete only takes the progress away.
void chatDownloadShowOutcome(const ChatMediaDownloadService::Notices& notices, const QString& success, const SavedFile& saved)
{
    if (!chatDownloadShows(notices))
        return;
    if (saved.path)
        notices->showResult(success, saved);
    else
        notices->hideCurrent();
}

} // namespace

ChatMediaDownloadService::ChatMediaDownloadService(Options options)
    : _ownTracker(options.tracker ? nullptr : std::make_unique<SavedMediaTracker>()), _options(std::move(options))
{
    if (!_options.tracker)
        _options.tracker = _ownTracker.get();
    if (!_options.signer || !_options.transport || !_options.manager || !_options.mp3 || !_options.saver)
        throw std::invalid_argument("ChatMediaDownloadService needs every one of its services");
    if (!_options.currentToken)
        _options.currentToken = [] { return std::optional<QString>(); };
}

ChatMediaDownloadService::~ChatMediaDownloadService() = default;

QString ChatMediaDownloadService::mediaDisplayName(const QString& kind, const QString& extension, const QDateTime& localTime)
{
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return QStringLiteral("Tolvik %1 %2-%3-%4 at %5.%6.%7.%8 %9.%10")
        .arg(kind)
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(hour12)
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'))
        .arg(time.msec(), 3, 10, QLatin1Char('0'))
        .arg(time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"))
        .arg(extension);
}

QList<ChatMessage> ChatMediaDownloadService::chatMediaToAutoSave(const QList<ChatMessage>& messages, const QString& myUserId)
{
    QList<ChatMessage> out;
    for (const ChatMessage& message : messages) {
        if (message.fileUrl && !message.fileUrl->isEmpty() && message.senderId != myUserId
            && (message.messageType == MessageType::image || message.messageType == MessageType::video))
            out.append(message);
    }
    return out;
}

QCoro::Task<void> ChatMediaDownloadService::coalesce(QString saveKey, std::function<QCoro::Task<void>()> start)
{
    auto& flight = _inFlight[saveKey];
    if (!flight)
        flight = std::make_unique<Flight>();
    return flight->run(std::move(start));
}

QCoro::Task<QByteArray> ChatMediaDownloadService::fetchBytes(QString url, QString messageId, bool authorized, QString what)
{
    const AliveGuard alive = _alive.guard();
    QString address = url;
    if (!messageId.isEmpty()) {
        address = (co_await _options.signer->resolve(messageId, url)).value_or(url);
        if (!alive)
            throw std::runtime_error("the account's session ended");
    }
    HttpRequest request;
    request.url = QUrl(address);
    request.publicHostsOnly = true;
    if (authorized)
        request.bearerToken = _options.currentToken().value_or(QString());
    const HttpResponse response = co_await _options.transport->send(std::move(request));
    // A save needs the whole file: a partial answer is a failure.
    if (response.status != 200)
        throw std::runtime_error(QStringLiteral("Failed to download %1: %2").arg(what).arg(response.status).toStdString());
    if (response.body.isEmpty())
        throw std::runtime_error(QStringLiteral("No %1 data received").arg(what).toStdString());
    co_return response.body;
}

QCoro::Task<SavedFile> ChatMediaDownloadService::saveBytes(QString url, QByteArray bytes, QString name,
                                                           std::optional<MediaGalleryKind> gallery)
{
    MediaManager& manager = *_options.manager;
    const std::optional<SavedFile> saved = co_await manager.saveToGallery(url, bytes, name, gallery);
    if (saved)
        co_return *saved;
    co_return SavedFile{std::nullopt, QString(), name};
}

QCoro::Task<void> ChatMediaDownloadService::downloadImage(Notices notices, QString url, DownloadImageOptions options)
{
    const std::optional<MediaGalleryKind> gallery =
        options.intoGallery ? std::optional(MediaGalleryKind::photo) : std::nullopt;
    return coalesce(SavedMediaTracker::recordFor(url, gallery), [this, notices, url, options] {
        return runImage(notices, url, options);
    });
}

QCoro::Task<void> ChatMediaDownloadService::runImage(Notices notices, QString url, DownloadImageOptions options)
{
    const std::optional<MediaGalleryKind> gallery =
        options.intoGallery ? std::optional(MediaGalleryKind::photo) : std::nullopt;
    SavedMediaTracker& tracker = *_options.tracker;
    if (options.trackSaved && tracker.isSaved(url, gallery)) {
        if (chatDownloadShows(notices))
            notices->showAlreadySaved(QStringLiteral("Image"));
        co_return;
    }
    if (chatDownloadShows(notices))
        notices->showProgress(QStringLiteral("Downloading image..."));
    const AliveGuard alive = _alive.guard();
    try {
        const QByteArray bytes = co_await fetchBytes(url, options.messageId, false, QStringLiteral("image"));
        if (!alive)
            co_return;
        static const QStringList kept = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                         QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("heic")};
        QString extension = chatDownloadExtension(url);
        if (!kept.contains(extension))
            extension = QStringLiteral("jpg");
        const QString name = chatDownloadNowName(QStringLiteral("Image"), extension);
        SavedFile saved;
        if (options.trackSaved) {
            saved = co_await saveBytes(url, bytes, name, gallery);
        } else {
            const DownloadSaveService& saver = *_options.saver;
            saved = saver.saveBytes(bytes, name);
        }
        chatDownloadShowOutcome(notices, QStringLiteral("Image downloaded successfully!"), saved);
    } catch (const std::exception& error) {
        if (alive && chatDownloadShows(notices))
            notices->showError(QStringLiteral("Failed to download image: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> ChatMediaDownloadService::downloadFile(Notices notices, QString url, QString fileName,
                                                         DownloadFileOptions options)
{
    return coalesce(SavedMediaTracker::recordFor(url, options.gallery), [this, notices, url, fileName, options] {
        return runFile(notices, url, fileName, options);
    });
}

QCoro::Task<void> ChatMediaDownloadService::runFile(Notices notices, QString url, QString fileName, DownloadFileOptions options)
{
    if (options.silent)
        notices.reset();
    SavedMediaTracker& tracker = *_options.tracker;
    if (tracker.isSaved(url, options.gallery)) {
        if (chatDownloadShows(notices))
            notices->showAlreadySaved(QStringLiteral("File"));
        co_return;
    }
    if (chatDownloadShows(notices))
        notices->showProgress(QStringLiteral("Downloading file..."));
    const AliveGuard alive = _alive.guard();
    try {
        const QByteArray bytes = co_await fetchBytes(url, options.messageId, options.authorized, QStringLiteral("file"));
        if (!alive)
            co_return;
        static const QStringList videos = {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("mkv"),
                                           QStringLiteral("webm"), QStringLiteral("avi"), QStringLiteral("3gp"),
                                           QStringLiteral("m4v")};
        static const QStringList audios = {QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"),
                                           QStringLiteral("ogg"), QStringLiteral("wav"), QStringLiteral("opus"),
                                           QStringLiteral("oga")};
        const QString extension = chatDownloadExtension(fileName);
        QString name = fileName;
        if (options.gallery == MediaGalleryKind::video || videos.contains(extension))
            name = chatDownloadNowName(QStringLiteral("Video"), videos.contains(extension) ? extension : QStringLiteral("mp4"));
        else if (audios.contains(extension))
            name = chatDownloadNowName(QStringLiteral("Audio"), extension);
        const SavedFile saved = co_await saveBytes(url, bytes, name, options.gallery);
        chatDownloadShowOutcome(notices, QStringLiteral("File downloaded successfully!"), saved);
    } catch (const std::exception& error) {
        if (alive && chatDownloadShows(notices))
            notices->showError(QStringLiteral("Failed to download file: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> ChatMediaDownloadService::downloadAudioAsMp3(Notices notices, QString fileName, QString messageId,
                                                               QString fileUrl)
{
    QString saveKey;
    try {
        saveKey = SavedMediaTracker::recordFor(ChatAudioMp3Service::endpointUrl(messageId));
    } catch (const std::exception&) {
        // An id without an MP3 address fails inside the run, which tells the user.
        saveKey = QStringLiteral("audio:") + messageId;
    }
    return coalesce(saveKey, [this, notices, fileName, messageId, fileUrl] {
        return runAudio(notices, fileName, messageId, fileUrl);
    });
}

QCoro::Task<void> ChatMediaDownloadService::runAudio(Notices notices, QString fileName, QString messageId, QString fileUrl)
{
    const AliveGuard alive = _alive.guard();
    try {
        const QString address = ChatAudioMp3Service::endpointUrl(messageId);
        SavedMediaTracker& tracker = *_options.tracker;
        if (tracker.isSaved(address)) {
            if (chatDownloadShows(notices))
                notices->showAlreadySaved(QStringLiteral("Audio"));
            co_return;
        }
        if (chatDownloadShows(notices))
            notices->showProgress(QStringLiteral("Downloading audio..."));
        ChatAudioMp3Service& mp3 = *_options.mp3;
        const ChatAudioMp3 audio = co_await mp3.fetch(messageId, fileName, fileUrl);
        if (!alive)
            co_return;
        const SavedFile saved = co_await saveBytes(address, audio.bytes, audio.fileName, std::nullopt);
        chatDownloadShowOutcome(notices, QStringLiteral("Audio downloaded successfully!"), saved);
    } catch (const std::exception& error) {
        if (alive && chatDownloadShows(notices))
            notices->showError(QStringLiteral("Failed to download audio: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace tolvik
