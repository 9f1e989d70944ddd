#pragma once

#include "models/common/saved_file.h"
#include "models/documents/document.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/documents/document_open.h"
#include "services/documents/document_service.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace tolvik {

class StateContainer;

// The window's reads of documents for its screens: single documents, lists and searches, who
// may open one, signed file addresses and raw transcripts. Each goes through the window's
// documents service; failures reach the caller as the service gives them. Holds no state.
class DocumentReads final : public StateNotifier<int>
{
public:
    explicit DocumentReads(StateContainer& container);

    [[nodiscard]] QCoro::Task<std::optional<Document>> document(QString id);
    [[nodiscard]] QCoro::Task<QList<Document>> recent(int limit, std::optional<QString> teamId);
    [[nodiscard]] QCoro::Task<QList<Document>> byIds(QStringList ids);
    [[nodiscard]] QCoro::Task<QList<Document>> search(QString query, std::optional<QString> teamId);
    [[nodiscard]] QCoro::Task<DocumentAccess> access(QString documentId);
    // `orThrow`: a failure throws rather than giving an empty address.
    [[nodiscard]] QCoro::Task<QString> signedFileUrl(Document document, bool orThrow = false);
    // The next signed address of the document's file is asked for anew.
    void forgetFileUrl(const QString& documentId);
    [[nodiscard]] QCoro::Task<RawTranscript> rawTranscript(QString documentId);
    // The whole file behind a linked document (its outside address) or an imported one (its
    // signed address), without the product's credentials. Throws DocumentFileException "The file
    // could not be found" when no address is signed, and the download's failures.
    [[nodiscard]] QCoro::Task<QByteArray> fileBytes(Document document);
    // The whole file at an outside address, as fileBytes downloads it.
    [[nodiscard]] QCoro::Task<QByteArray> downloadBytes(QString url);
    // What a failed download shows: "The file could not be downloaded" with the answer's status
    // before the full stop when one came.
    static QString downloadFailureText(const std::exception_ptr& failure);
    // Whether a document may be shown, and which copy: the cached one when `trustCached`, else the
    // user's access and a fresh read (read again once after a pause on the window's account's
    // scheduler when it is not there yet).
    [[nodiscard]] QCoro::Task<DocumentOpenOutcome> openOutcome(QString id, std::optional<Document> cached,
                                                               bool trustCached);

private:
    DocumentService& service() const;

    StateContainer* _container;
};

extern const Provider<DocumentReads> documentReadsProvider;

// Writes downloaded bytes into the user's Downloads folder (else the app's documents folder, or
// the folders `options` name), never over a file already there. Throws when nothing can be written.
SavedFile saveDownloadedFile(const QByteArray& bytes, const QString& fileName,
                             const std::optional<DownloadSaveServiceOptions>& options = std::nullopt);

} // namespace tolvik
