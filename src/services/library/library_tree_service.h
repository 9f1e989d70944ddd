#pragma once

#include "models/documents/document.h"
#include "models/library/library_records.h"
#include "services/backend/backend_json_client.h"
#include "services/backend/kept_write.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

class AccountSession;
class BackendApiException;
class Clock;

// What a saved room item became.
struct SavedRoomItem
{
    bool created = false;
    Document document;
};

// The library endpoints under "/api/v1" as one signed-in user speaks them. Every variable path
// segment goes through pathPart; failures are the client's BackendApiException unless a call says
// otherwise. Holds nothing between calls; the slices of one move go one after another.
class LibraryTreeService
{
public:
    static constexpr int kMoveSlice = 50;
    static constexpr int kSimilarLimit = 3;

    // Pages sent back are read on `clock` (their missing times read as now).
    LibraryTreeService(BackendJsonClient client, const Clock& clock);
    virtual ~LibraryTreeService();
    // The account's service, over its credentials; made on first use.
    static LibraryTreeService& of(AccountSession& session);

    struct TreeQuery
    {
        std::optional<QString> parentId;
        std::optional<QString> meetingSource; // "all" is sent as none
        std::optional<QString> cursor;
        bool labels = false;
    };
    // One page of one level. JsonFormatError when "data" is not an object.
    [[nodiscard]] virtual QCoro::Task<LibraryPage> tree(LibraryLens lens, int limit, std::optional<QString> teamId,
                                                        TreeQuery query);
    // The collection overview object as sent.
    [[nodiscard]] QCoro::Task<Json> overview(QString collectionId);

    // In slices of kMoveSlice. Refusals and lost slices land in the outcome; a move of one id
    // that needs the confirmation raises DisclosureRequired; other failures of a one-id move are
    // raised as they came.
    [[nodiscard]] virtual QCoro::Task<DocMoveOutcome> move(bool confirmDisclosure, QStringList documentIds,
                                                           std::optional<QString> parentId);
    // A second parent for the page; DisclosureRequired for the disclosure refusal.
    [[nodiscard]] virtual QCoro::Task<void> place(bool confirmDisclosure, QString documentId, QString parentId);
    [[nodiscard]] virtual QCoro::Task<void> unplace(QString documentId, QString parentId);
    [[nodiscard]] virtual QCoro::Task<Document> archive(QString documentId);
    [[nodiscard]] virtual QCoro::Task<Document> unarchive(QString documentId);
    // The address is sent for links only.
    [[nodiscard]] virtual QCoro::Task<SavedRoomItem> saveRoomItem(QString messageId, QString roomId,
                                                                  std::optional<QString> url);
    [[nodiscard]] QCoro::Task<void> scaffold(QString teamId);

    // Merges the page into the target; DisclosureRequired for the disclosure refusal.
    [[nodiscard]] QCoro::Task<void> merge(QString documentId, QString targetId, bool confirmDisclosure);
    [[nodiscard]] QCoro::Task<void> keepBoth(QString documentId, QString targetId);
    [[nodiscard]] QCoro::Task<void> undoMerge(QString documentId);
    [[nodiscard]] QCoro::Task<QList<SimilarDocument>> findSimilar(QString documentId);
    // The updated page.
    [[nodiscard]] virtual QCoro::Task<Document> setKind(QString documentId, DocumentClassification classification);
    // The workspace's labels; empty when the answer carried none.
    [[nodiscard]] virtual QCoro::Task<QStringList> labels(std::optional<QString> teamId);
    [[nodiscard]] QCoro::Task<OrganiseStart> organise(std::optional<QString> teamId);

    // DisclosureRequired for a 409 "confirm_disclosure_required", else the exception itself.
    [[noreturn]] static void rethrowDisclosure(const BackendApiException& error);

    const BackendJsonClient& client() const { return _client; }
    // How moves are kept when no answer comes (the account's write queue, in the order made, and
    // read as moved meanwhile); unset: a lost slice is a failed one.
    void setKeptWrites(KeptWriteSend send) { _keep = std::move(send); }

private:
    [[nodiscard]] QCoro::Task<Document> readDocumentAnswer(QString path);

    BackendJsonClient _client;
    KeptWriteSend _keep;
    const Clock* _clock;
    AliveToken _alive;
};

} // namespace tolvik
