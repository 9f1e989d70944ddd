#include "services/library/library_tree_service.h"

#include "services/backend/backend_api_exception.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"

namespace tolvik {

namespace {

QString libraryDocumentPath(const QString& id, const char* rest = nullptr)
{
    QString path = QStringLiteral("/documents/") + BackendJsonClient::pathPart(id);
    if (rest)
        path += QLatin1Char('/') + QLatin1String(rest);
    return path;
}

Json libraryIdList(const QStringList& ids)
{
    Json list = Json::array();
    for (const QString& id : ids)
        list.push_back(id.toStdString());
    return list;
}

Json libraryTextOrNull(const std::optional<QString>& value)
{
    return value ? Json(value->toStdString()) : Json();
}

// Whether a refusal holds the server back for the user's confirmation.
bool libraryNeedsDisclosure(const BackendApiException& error)
{
    return error.status() == 409 && error.code() == QLatin1String(DisclosureRequired::kCode);
}

} // namespace

LibraryTreeService::LibraryTreeService(BackendJsonClient client, const Clock& clock)
    : _client(std::move(client)), _clock(&clock)
{
}

LibraryTreeService::~LibraryTreeService() = default;

void LibraryTreeService::rethrowDisclosure(const BackendApiException& error)
{
    if (!libraryNeedsDisclosure(error))
        throw error;
    qint64 readers = 0;
    if (const Json* gained = JsonRead::field(error.details(), "readers_gained"))
        readers = JsonRead::truncatedInteger(*gained).value_or(0);
    throw DisclosureRequired(error.message(), readers);
}

QCoro::Task<LibraryPage> LibraryTreeService::tree(LibraryLens lens, int limit, std::optional<QString> teamId,
                                                  TreeQuery query)
{
    Json params = Json::object();
    params["lens"] = libraryLensName(lens).toStdString();
    params["team_id"] = libraryTextOrNull(teamId);
    params["parent_id"] = libraryTextOrNull(query.parentId);
    if (query.meetingSource && *query.meetingSource != QLatin1String("all"))
        params["meeting_source"] = query.meetingSource->toStdString();
    if (query.labels)
        params["labels"] = "true";
    params["cursor"] = libraryTextOrNull(query.cursor);
    params["limit"] = limit;
    const Json body = co_await _client.get(QStringLiteral("/library/tree"), std::move(params));
    co_return LibraryPage::fromJson(jsonObject(envelopeData(body)));
}

QCoro::Task<Json> LibraryTreeService::overview(QString collectionId)
{
    const QString path = QStringLiteral("/library/overview/") + BackendJsonClient::pathPart(collectionId);
    const Json body = co_await _client.get(path);
    co_return jsonObject(envelopeData(body));
}

QCoro::Task<DocMoveOutcome> LibraryTreeService::move(bool confirmDisclosure, QStringList documentIds,
                                                     std::optional<QString> parentId)
{
    DocMoveOutcome outcome;
    // The disclosure conversion is for a move of one page only: inside a longer move a
    // one-id slice is refused or lost like any other, so pages already moved stay reported.
    const bool single = documentIds.size() == 1;
    const AliveGuard alive = _alive.guard();
    for (qsizetype start = 0; start < documentIds.size(); start += kMoveSlice) {
        // The session can end while a slice is out: the rest is not sent through a service that is gone.
        if (!alive) {
            outcome.failed.append(documentIds.mid(start));
            break;
        }
        const QStringList slice = documentIds.mid(start, kMoveSlice);
        Json body = Json::object();
        body["document_ids"] = libraryIdList(slice);
        body["parent_id"] = libraryTextOrNull(parentId);
        body["confirm_disclosure"] = confirmDisclosure;
        Json answer;
        try {
            // One entity for every move: moves of the library land in the order they were made.
            KeptWrite write;
            write.entity = QStringLiteral("library:moves");
            write.method = "POST";
            write.path = QStringLiteral("/documents/move");
            write.body = std::move(body);
            std::optional<Json> sent = co_await sendKeptWrite(_keep, _client, std::move(write));
            if (!sent) {
                outcome.waiting.append(slice); // kept: it goes out once the backend answers
                continue;
            }
            answer = std::move(*sent);
        } catch (const BackendApiException& error) {
            if (single)
                rethrowDisclosure(error);
            const std::optional<int> status = error.status();
            if (status && *status >= 400 && *status <= 499) {
                for (const QString& id : slice)
                    outcome.refused.append({id, error.message()});
            } else {
                outcome.failed.append(slice);
            }
            continue;
        }
        const Json data = envelopeData(answer);
        const Json* refused = JsonRead::field(data, "refused");
        if (!refused || !refused->is_array())
            continue;
        for (const Json& entry : *refused) {
            if (!entry.is_object())
                continue;
            QString id;
            if (const Json* raw = JsonRead::field(entry, "document_id"))
                id = raw->is_string() ? QString::fromStdString(raw->get<std::string>())
                                      : QString::fromStdString(raw->dump());
            if (JsonRead::text(entry, "code") == QLatin1String(DisclosureRequired::kCode))
                outcome.needsConfirmation.append(id);
            else
                outcome.refused.append({id, JsonRead::text(entry, "message").value_or(QString())});
        }
    }
    co_return outcome;
}

QCoro::Task<void> LibraryTreeService::place(bool confirmDisclosure, QString documentId, QString parentId)
{
    const QString path = libraryDocumentPath(documentId, "parents");
    Json body = Json::object();
    body["parent_id"] = parentId.toStdString();
    body["confirm_disclosure"] = confirmDisclosure;
    try {
        (void)co_await _client.post(path, std::move(body));
    } catch (const BackendApiException& error) {
        rethrowDisclosure(error);
    }
}

QCoro::Task<void> LibraryTreeService::unplace(QString documentId, QString parentId)
{
    const QString path = libraryDocumentPath(documentId, "parents") + QLatin1Char('/') + BackendJsonClient::pathPart(parentId);
    (void)co_await _client.del(path);
}

QCoro::Task<Document> LibraryTreeService::readDocumentAnswer(QString path)
{
    // Taken before the request: the answer is read without the service, which can end meanwhile.
    const Clock* clock = _clock;
    const Json body = co_await _client.post(std::move(path));
    const Json data = jsonObject(envelopeData(body));
    if (const Json* document = JsonRead::object(data, "document"))
        co_return Document::fromJson(*document, clock->now());
    co_return Document::fromJson(data, clock->now());
}

QCoro::Task<Document> LibraryTreeService::archive(QString documentId)
{
    return readDocumentAnswer(libraryDocumentPath(documentId, "archive"));
}

QCoro::Task<Document> LibraryTreeService::unarchive(QString documentId)
{
    return readDocumentAnswer(libraryDocumentPath(documentId, "unarchive"));
}

QCoro::Task<SavedRoomItem> LibraryTreeService::saveRoomItem(QString messageId, QString roomId, std::optional<QString> url)
{
    const QString path = QStringLiteral("/library/rooms/") + BackendJsonClient::pathPart(roomId)
                         + QStringLiteral("/messages/") + BackendJsonClient::pathPart(messageId)
                         + QStringLiteral("/save");
    Json body = Json::object();
    if (url)
        body["url"] = url->toStdString();
    // Taken before the request: the answer is read without the service, which can end meanwhile.
    const Clock* clock = _clock;
    const Json answer = co_await _client.post(path, std::move(body));
    const Json data = jsonObject(envelopeData(answer));
    SavedRoomItem saved;
    saved.created = JsonRead::boolean(data, "created") == true;
    const Json* document = JsonRead::object(data, "document");
    saved.document = Document::fromJson(document ? *document : Json(), clock->now());
    co_return saved;
}

QCoro::Task<void> LibraryTreeService::scaffold(QString teamId)
{
    Json body = Json::object();
    body["team_id"] = teamId.toStdString();
    (void)co_await _client.post(QStringLiteral("/library/scaffold"), std::move(body));
}

QCoro::Task<void> LibraryTreeService::merge(QString documentId, QString targetId, bool confirmDisclosure)
{
    const QString path = libraryDocumentPath(documentId, "merge");
    Json body = Json::object();
    body["into_id"] = targetId.toStdString();
    body["confirm_disclosure"] = confirmDisclosure;
    try {
        (void)co_await _client.post(path, std::move(body));
    } catch (const BackendApiException& error) {
        rethrowDisclosure(error);
    }
}

QCoro::Task<void> LibraryTreeService::keepBoth(QString documentId, QString targetId)
{
    const QString path = libraryDocumentPath(documentId, "merge");
    Json body = Json::object();
    body["into_id"] = targetId.toStdString();
    body["settle"] = "keep_both";
    (void)co_await _client.post(path, std::move(body));
}

QCoro::Task<void> LibraryTreeService::undoMerge(QString documentId)
{
    const QString path = libraryDocumentPath(documentId, "merge");
    Json body = Json::object();
    body["undo"] = true;
    (void)co_await _client.post(path, std::move(body));
}

QCoro::Task<QList<SimilarDocument>> LibraryTreeService::findSimilar(QString documentId)
{
    Json body = Json::object();
    body["document_id"] = documentId.toStdString();
    body["limit"] = kSimilarLimit;
    const Json answer = co_await _client.post(QStringLiteral("/documents/similar"), std::move(body));
    QList<SimilarDocument> found;
    const Json data = envelopeData(answer);
    if (const Json* similar = JsonRead::field(data, "similar"); similar && similar->is_array())
        for (const Json& entry : *similar)
            if (entry.is_object())
                found.append(SimilarDocument::fromJson(entry));
    co_return found;
}

QCoro::Task<Document> LibraryTreeService::setKind(QString documentId, DocumentClassification classification)
{
    const QString path = libraryDocumentPath(documentId, "kind");
    // Taken before the request: the answer is read without the service, which can end meanwhile.
    const Clock* clock = _clock;
    const Json answer = co_await _client.patch(path, classification.toBody());
    const Json data = jsonObject(envelopeData(answer));
    if (const Json* document = JsonRead::object(data, "document"))
        co_return Document::fromJson(*document, clock->now());
    co_return Document::fromJson(data, clock->now());
}

QCoro::Task<QStringList> LibraryTreeService::labels(std::optional<QString> teamId)
{
    TreeQuery query;
    query.labels = true;
    LibraryPage page = co_await tree(LibraryLens::wiki, 1, std::move(teamId), std::move(query));
    co_return page.labels.value_or(QStringList());
}

QCoro::Task<OrganiseStart> LibraryTreeService::organise(std::optional<QString> teamId)
{
    Json body = Json::object();
    body["team_id"] = libraryTextOrNull(teamId);
    const Json answer = co_await _client.post(QStringLiteral("/library/organise"), std::move(body));
    co_return OrganiseStart::fromJson(jsonObject(envelopeData(answer)));
}

} // namespace tolvik
