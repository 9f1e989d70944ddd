#include "providers/documents/pdf_document_load.h"

#include "core/text/inline_links.h"
#include "services/documents/document_files.h"
#include "services/media/stable_key_cache_manager.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "utils/async/async_errors.h"
#include "utils/logging/logging.h"
#include "utils/async/shared_result.h"

#include <QFile>
#include <QLoggingCategory>

#include <typeinfo>

namespace tolvik {

namespace {
Q_LOGGING_CATEGORY(lcPdfDocumentLoad, "tolvik.documents.pdf")

constexpr const char* kPdfNotOpened = "The PDF could not be opened.";
constexpr const char* kPdfOffline =
    "You're offline and this PDF hasn't been saved for offline viewing yet. Reconnect to the internet to open it.";

// A session member for the saves.
class AccountPdfSaves final : public SessionPart
{
public:
    explicit AccountPdfSaves(AccountSession& session) : saves(session.chatFiles(), session.process().transport) {}
    PdfOfflineSaves saves;
};
} // namespace

PdfOfflineSaves::PdfOfflineSaves(StableKeyCacheManager& cache, HttpTransport& transport)
    : _cache(&cache), _transport(&transport)
{
}

PdfOfflineSaves::~PdfOfflineSaves() = default;

std::optional<QString> PdfOfflineSaves::savedCopy(const QString& fileUrl)
{
    const std::optional<CachedMediaFile> cached = _cache->getFileFromCache(fileUrl);
    if (!cached || !fileHasPdfSignature(cached->path))
        return std::nullopt;
    return cached->path;
}

bool PdfOfflineSaves::saving(const QString& fileUrl) const
{
    return _flights.contains(StableKeyCacheManager::keyFor(fileUrl));
}

QCoro::Task<QByteArray> PdfOfflineSaves::fetch(QString fileUrl, QString url)
{
    const QString key = StableKeyCacheManager::keyFor(fileUrl);
    std::shared_ptr<SharedResult<QByteArray>>& flight = _flights[key];
    if (!flight)
        flight = std::make_shared<SharedResult<QByteArray>>();
    // The flight is held by the waiter too, so its end may drop the map's entry.
    const std::shared_ptr<SharedResult<QByteArray>> held = flight;
    return held->run([this, key, fileUrl, url] { return download(key, fileUrl, url); });
}

QCoro::Task<QByteArray> PdfOfflineSaves::download(QString key, QString fileUrl, QString url)
{
    ++_started;
    const AliveGuard alive = _alive.guard();
    std::exception_ptr failure;
    QByteArray bytes;
    try {
        bytes = co_await downloadDocumentFile(*_transport, url);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        throw DocumentFileException(QString::fromLatin1(kPdfNotOpened), false);
    _flights.remove(key);
    if (failure)
        std::rethrow_exception(failure);
    // Only a PDF counts as the offline copy; the view still shows what it can of other bytes.
    if (isPdfSignature(bytes)) {
        try {
            _cache->putFile(fileUrl, bytes, QStringLiteral("pdf"));
        } catch (const std::exception& error) {
            qCDebug(lcPdfDocumentLoad) << "PDF viewer: could not save a copy:" << typeid(error).name();
        }
    } else {
        _cache->removeFile(key);
    }
    co_return bytes;
}

PdfOfflineSaves& pdfOfflineSavesOf(AccountSession& session)
{
    if (AccountPdfSaves* made = session.part<AccountPdfSaves>())
        return made->saves;
    auto part = std::make_unique<AccountPdfSaves>(session);
    PdfOfflineSaves& saves = part->saves;
    session.adopt(std::move(part));
    return saves;
}

PdfDocumentLoad::PdfDocumentLoad(QString fileUrl, LinkSource link, PdfOfflineSaves& saves)
    : _fileUrl(std::move(fileUrl)), _link(std::move(link)), _saves(&saves)
{
}

PdfDocumentLoad::~PdfDocumentLoad() = default;

QCoro::Task<QString> PdfDocumentLoad::link(bool renew)
{
    // Copies: the view may drop this load, and a sign-out the account's saves, while the address
    // is asked for.
    const LinkSource source = _link;
    const QString fileUrl = _fileUrl;
    PdfOfflineSaves* saves = _saves;
    const AliveGuard savesAlive = saves->aliveGuard();
    std::exception_ptr refused;
    QString url;
    try {
        url = co_await source(renew);
    } catch (const DocumentFileException&) {
        refused = std::current_exception();
    }
    if (!savesAlive)
        throw DocumentFileException(QString::fromLatin1(kPdfNotOpened), false);
    if (refused) {
        // The stored address may itself be readable.
        if (!isHttpUrl(fileUrl))
            std::rethrow_exception(refused);
        try {
            co_await checkUrlIsPdf(saves->transport(), fileUrl);
        } catch (const DocumentFileException&) {
            std::rethrow_exception(refused);
        }
        co_return fileUrl;
    }
    if (!isHttpUrl(url))
        throw DocumentFileException(QString::fromLatin1(kDocumentFileNoAddress), false);
    co_await checkUrlIsPdf(saves->transport(), url);
    co_return url;
}

QCoro::Task<PdfFile> PdfDocumentLoad::load(bool renew)
{
    // The view owns this load and drops its answer once it is gone; the saves outlive both.
    PdfOfflineSaves* saves = _saves;
    const QString fileUrl = _fileUrl;
    const AliveGuard savesAlive = saves->aliveGuard();
    std::exception_ptr failure;
    try {
        if (std::optional<QString> saved = saves->savedCopy(fileUrl))
            co_return PdfFile{*saved, {}};
        const QString url = co_await link(renew);
        // The account's saves went with its session meanwhile: nothing of theirs is read.
        if (!savesAlive)
            throw DocumentFileException(QString::fromLatin1(kPdfNotOpened), false);
        // Another view of the file may have saved it while this one asked for its address.
        if (std::optional<QString> saved = saves->savedCopy(fileUrl))
            co_return PdfFile{*saved, {}};
        const QByteArray bytes = co_await saves->fetch(fileUrl, url);
        co_return PdfFile{{}, bytes};
    } catch (...) {
        failure = std::current_exception();
    }
    const bool offline = isDocumentNetworkError(failure);
    QString message = QString::fromLatin1(kPdfNotOpened);
    if (offline) {
        message = QString::fromLatin1(kPdfOffline);
    } else if (const auto* file = failureAs<DocumentFileException>(failure)) {
        message = file->message();
    } else if (const auto* error = failureAs<std::exception>(failure)) {
        // The type only: a transport's text may carry the signed address.
        qCDebug(lcPdfDocumentLoad) << "PDF viewer: could not load:" << typeid(*error).name();
    } else {
        logStoredFailure(lcPdfDocumentLoad(), "loading a PDF", failure, QtDebugMsg);
    }
    throw DocumentFileException(message, offline);
}

} // namespace tolvik
