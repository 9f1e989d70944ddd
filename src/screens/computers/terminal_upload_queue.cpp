#include "screens/computers/terminal_upload_queue.h"

#include "providers/computers/terminal_refusal.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <exception>
#include <memory>
#include <optional>

namespace tolvik {

namespace {

// Runs `read` the first time and keeps its bytes; a failed read keeps nothing.
std::function<QCoro::Task<QByteArray>()> uploadReadOnce(std::function<QCoro::Task<QByteArray>()> read)
{
    auto kept = std::make_shared<std::optional<QByteArray>>();
    return [read = std::move(read), kept]() -> QCoro::Task<QByteArray> {
        if (!*kept) {
            QCoro::Task<QByteArray> reading = read();
            *kept = co_await std::move(reading);
        }
        // A copy: co_return of a non-const lvalue moves it away (QCoro's forwarding return_value).
        QByteArray bytes = **kept;
        co_return bytes;
    };
}

TerminalUpload uploadWithState(TerminalUpload upload, TerminalUploadState state)
{
    upload.state = state;
    upload.error.reset();
    upload.retryable = false;
    return upload;
}

TerminalUpload uploadFailed(TerminalUpload upload, QString error, bool retryable)
{
    upload.state = TerminalUploadState::failed;
    upload.error = std::move(error);
    upload.retryable = retryable;
    return upload;
}

bool uploadRefusalRetryable(const QString& code)
{
    return code != QLatin1String("not_found") && code != QLatin1String("finished") && code != QLatin1String("too_large")
        && code != QLatin1String("invalid");
}

} // namespace

std::function<QCoro::Task<QByteArray>()> terminalFileReader(const QString& path)
{
    return [path]() -> QCoro::Task<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw TerminalFileReadError(file.errorString().toStdString());
        QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw TerminalFileReadError(file.errorString().toStdString());
        co_return bytes;
    };
}

QList<TerminalFileOffer> terminalFileOffers(const QStringList& paths)
{
    QList<TerminalFileOffer> offers;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.isFile()) // follows links; folders and the rest are skipped
            continue;
        offers.append(TerminalFileOffer{path.section(QLatin1Char('/'), -1), terminalFileReader(path), info.size()});
    }
    return offers;
}

QString terminalSafeInsertText(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t') || u == 0x7f)
            continue;
        safe.append(c);
    }
    return safe;
}

TerminalUploadQueue::TerminalUploadQueue(Config config, QObject* parent) : QObject(parent), _config(std::move(config)) { }

TerminalUploadQueue::~TerminalUploadQueue() = default;

QCoro::Task<void> TerminalUploadQueue::attachAll(QList<TerminalFileOffer> files)
{
    if (files.isEmpty())
        co_return;
    if (!_config.controlling || !_config.controlling()) {
        if (_config.tell)
            _config.tell(QString::fromLatin1(kNeedKeyboard));
        co_return;
    }
    QList<TerminalUpload> made;
    for (TerminalFileOffer& file : files) {
        if (file.size > kMaxBytes) {
            if (_config.tell)
                _config.tell(attachmentTooLarge(file.name));
            continue;
        }
        TerminalUpload upload;
        upload.id = _nextId++;
        upload.name = file.name;
        upload.read = uploadReadOnce(std::move(file.read));
        made.append(std::move(upload));
    }
    if (made.isEmpty())
        co_return;
    _uploads.append(made);
    Q_EMIT changed();
    co_await pump();
}

void TerminalUploadQueue::retry(int id)
{
    for (const TerminalUpload& upload : std::as_const(_uploads)) {
        if (upload.id == id) {
            replace(uploadWithState(upload, TerminalUploadState::waiting));
            startPump();
            return;
        }
    }
}

void TerminalUploadQueue::dismiss(int id)
{
    const qsizetype before = _uploads.size();
    _uploads.removeIf([id](const TerminalUpload& upload) { return upload.id == id; });
    if (_uploads.size() != before)
        Q_EMIT changed();
    startPump();
}

void TerminalUploadQueue::reset()
{
    ++_generation;
    if (!_uploads.isEmpty()) {
        _uploads.clear();
        Q_EMIT changed();
    }
}

void TerminalUploadQueue::replace(const TerminalUpload& upload)
{
    for (TerminalUpload& held : _uploads) {
        if (held.id == upload.id) {
            held = upload;
            Q_EMIT changed();
            return;
        }
    }
}

void TerminalUploadQueue::startPump()
{
    spawn(pump(), "sending the terminal's uploads");
}

QCoro::Task<void> TerminalUploadQueue::pump()
{
    if (_pumping)
        co_return;
    _pumping = true;
    QPointer<TerminalUploadQueue> self(this);
    const quint64 generation = _generation;
    bool again = false;
    while (!_uploads.isEmpty()) {
        const TerminalUpload upload = _uploads.first();
        if (upload.state == TerminalUploadState::failed)
            break;
        replace(uploadWithState(upload, TerminalUploadState::sending));
        std::optional<TerminalAttachment> sent;
        std::exception_ptr failure;
        try {
            QCoro::Task<QByteArray> reading = upload.read();
            QByteArray bytes = co_await std::move(reading);
            if (!self)
                co_return;
            if (_generation == generation) {
                QCoro::Task<TerminalAttachment> sending = _config.send(std::move(bytes), upload.name);
                sent = co_await std::move(sending);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (_generation != generation) {
            again = true; // the queue now belongs to another execution
            break;
        }
        if (failure) {
            // Every failure stays on its chip with Retry; none leaves the file "sending" for good.
            TerminalUpload failed;
            if (const std::optional<TerminalRefusal> refusal = terminalRefusalOf(failure)) {
                failed = uploadFailed(upload, refusal->message, uploadRefusalRetryable(refusal->code));
            } else if (failureAs<TerminalFileReadError>(failure)) {
                failed = uploadFailed(upload, QString::fromLatin1(kReadFailed), true);
            } else {
                failed = uploadFailed(upload, exceptionText(failure), true);
            }
            replace(failed);
            break;
        }
        _uploads.removeIf([&](const TerminalUpload& held) { return held.id == upload.id; });
        Q_EMIT changed();
        if (_config.controlling && _config.controlling()) {
            if (_config.paste)
                _config.paste(terminalSafeInsertText(sent->insertText));
        } else if (_config.tell) {
            _config.tell(QStringLiteral("Saved ") + sent->name + QStringLiteral(" at ") + sent->path);
        }
    }
    _pumping = false;
    if (again)
        startPump();
}

} // namespace tolvik
