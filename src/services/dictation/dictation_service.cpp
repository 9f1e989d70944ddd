#include "services/dictation/dictation_service.h"

#include "services/api/api_service.h"
#include "services/session/session_service.h"
#include "utils/json/json.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <stdexcept>

namespace tolvik {

Json DictationService::correctionBody(const QList<DictationRun>& runs, const std::optional<QString>& workspaceId,
                                      const std::optional<QString>& roomId)
{
    Json list = Json::array();
    for (const DictationRun& run : runs) {
        Json entry = Json::object();
        entry["id"] = run.id.toStdString();
        entry["source"] = runSourceName(run.source).toStdString();
        entry["text"] = run.text.toStdString();
        if (run.confidence)
            entry["confidence"] = *run.confidence;
        if (run.alternatives && !run.alternatives->isEmpty()) {
            Json alternatives = Json::array();
            for (const QString& alternative : run.alternatives->mid(0, 5))
                alternatives.push_back(alternative.toStdString());
            entry["alternatives"] = alternatives;
        }
        list.push_back(entry);
    }
    Json body = Json::object();
    body["runs"] = list;
    body["room_id"] = roomId ? Json(roomId->toStdString()) : Json();
    body["workspace_id"] = workspaceId ? Json(workspaceId->toStdString()) : Json();
    return body;
}

QList<RunReplacement> DictationService::replacementsFrom(const Json& answer)
{
    QList<RunReplacement> out;
    const Json object = jsonObject(answer);
    const auto it = object.find("replacements");
    if (it == object.end() || !it->is_array())
        return out;
    for (const Json& entry : *it) {
        if (!entry.is_object())
            continue;
        const auto id = entry.find("run_id");
        const auto text = entry.find("text");
        if (id == entry.end() || text == entry.end() || !id->is_string() || !text->is_string())
            continue;
        out.append({QString::fromStdString(id->get<std::string>()), QString::fromStdString(text->get<std::string>())});
    }
    return out;
}

namespace {

QString dictationTranscriptText(const Json& answer)
{
    if (!answer.is_object())
        return {};
    const auto it = answer.find("transcript_content");
    if (it == answer.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

DictationService::DictationService(ApiService* api, BackendJsonClient client)
    : _ownApi(api ? nullptr : std::make_unique<ApiService>(ApiService::Options{client.tokens()}))
    , _api(api ? api : _ownApi.get())
    , _client(std::move(client))
{
}

DictationService::~DictationService() = default;

DictationService& DictationService::of(AccountSession& session)
{
    return sessionService<DictationService>(session, [](AccountSession& owner) {
        return std::make_unique<DictationService>(&owner.api(), BackendJsonClient(owner.credentials().currentToken));
    });
}

std::optional<QString> DictationService::cleanTranscript(const QString& raw)
{
    static const QRegularExpression prefix(QStringLiteral("^\\s*\\[[0-9:.]+\\]\\s*[^:\\n]+:\\s*"));
    QStringList kept;
    for (const QString& line : raw.split(QLatin1Char('\n'))) {
        QString text = line;
        text.remove(prefix);
        text = text.trimmed();
        if (!text.isEmpty())
            kept.append(text);
    }
    const QString joined = kept.join(QLatin1Char(' ')).trimmed();
    if (joined.isEmpty())
        return std::nullopt;
    return joined;
}

QString DictationService::append(const QString& existing, const QString& addition)
{
    if (existing.isEmpty() || existing.back().isSpace())
        return addition;
    return QLatin1Char(' ') + addition;
}

QCoro::Task<std::optional<QString>> DictationService::transcribe(QString path) const
{
    const QString local = path.startsWith(QStringLiteral("file://")) ? QUrl(path).toLocalFile() : path;
    QFile file(local);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("recorded file cannot be read");
    QByteArray bytes = file.readAll();
    file.close();
    const Json answer = co_await _api->transcribeAudioFile(std::move(bytes), QFileInfo(local).fileName());
    co_return cleanTranscript(dictationTranscriptText(answer));
}

QCoro::Task<QList<RunReplacement>> DictationService::correct(QList<DictationRun> runs,
                                                             std::optional<QString> workspaceId,
                                                             std::optional<QString> roomId) const
{
    const BackendJsonClient client = _client;
    const Json body = correctionBody(runs, workspaceId, roomId);
    const Json answer = co_await client.post(QStringLiteral("/dictation/correct"), body);
    co_return replacementsFrom(answer);
}

} // namespace tolvik
