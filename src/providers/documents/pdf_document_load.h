#pragma once

#include "models/documents/pdf_file_source.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AccountSession;
class HttpTransport;
class StableKeyCacheManager;
template<typename T>
class SharedResult;

// One account's downloads of PDF files for their offline copies: at most one per file key,
// whichever view asked, each kept in the chat file cache once its bytes begin "%PDF". A
// download outlives the view that started it; the bytes also feed every view waiting on it.
class PdfOfflineSaves
{
public:
    PdfOfflineSaves(StableKeyCacheManager& cache, HttpTransport& transport);
    ~PdfOfflineSaves();

    // The file behind `url`, saved under `fileUrl`'s key; throws DocumentFileException.
    [[nodiscard]] QCoro::Task<QByteArray> fetch(QString fileUrl, QString url);
    // The saved copy of `fileUrl` when its file exists and is a PDF.
    std::optional<QString> savedCopy(const QString& fileUrl);
    bool saving(const QString& fileUrl) const;
    // Downloads started so far (one per flight).
    int started() const { return _started; }

    StableKeyCacheManager& cache() const { return *_cache; }
    HttpTransport& transport() const { return *_transport; }
    // Dead once these saves are gone with their session (a sign-out while a load waits).
    AliveGuard aliveGuard() const { return _alive.guard(); }

private:
    [[nodiscard]] QCoro::Task<QByteArray> download(QString key, QString fileUrl, QString url);

    StableKeyCacheManager* _cache;
    HttpTransport* _transport;
    QHash<QString, std::shared_ptr<SharedResult<QByteArray>>> _flights;
    int _started = 0;
    AliveToken _alive;
};

// The account's saves, made on first use and gone with the session.
PdfOfflineSaves& pdfOfflineSavesOf(AccountSession& session);

// The file of one PDF document: its saved copy when there is one, else the signed address the
// link source gives, checked to be a PDF by its first bytes before it is downloaded.
class PdfDocumentLoad final : public PdfFileSource
{
public:
    using LinkSource = std::function<QCoro::Task<QString>(bool renew)>;

    PdfDocumentLoad(QString fileUrl, LinkSource link, PdfOfflineSaves& saves);
    ~PdfDocumentLoad() override;

    [[nodiscard]] QCoro::Task<PdfFile> load(bool renew) override;

private:
    [[nodiscard]] QCoro::Task<QString> link(bool renew);

    QString _fileUrl;
    LinkSource _link;
    PdfOfflineSaves* _saves;
};

} // namespace tolvik
