// Recordings of terminal sessions:
//   GET /api/v1/executions/{id}/transcript -> {"parts": [urls], "timing": url, "gaps": []}: the
//       execution's output frames, gzip, in parts of at most 64 KiB, and a timing file with one
//       "<offset> <wall ms>" line per frame; 404 unless the caller's execution
//   GET /recordings/{token} -> the gzip bytes of one file, without credentials (the address is the secret)
#include "recording_routes.h"

#include "api_context.h"
#include "store.h"

#include <zlib.h>

#include <QUuid>

namespace tolvik::devbackend {

namespace {

constexpr qsizetype kRecordingPartBytes = 65'536;

QString recordingAnswerKey(const QString& executionId)
{
    return QStringLiteral("terminal_recording:") + executionId;
}

QString recordingAddress(const HttpRequest& request, const QString& path)
{
    return QStringLiteral("http://") + QString::fromLatin1(request.header("Host")) + path;
}

} // namespace

QByteArray standInGzip(const QByteArray& bytes)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(bytes.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

void standInSetRecordingAnswer(Store& store, const QString& executionId, const Json& answer)
{
    store.setMetaJson(recordingAnswerKey(executionId), answer);
}

QString standInPutRecordingFile(Store& store, const QString& executionId, const QByteArray& bytes)
{
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    store.putTerminalRecordingFile(token, executionId, bytes);
    return QStringLiteral("/recordings/") + token;
}

void registerRecordingRoutes(Router& router, ApiContext& context)
{
    Store& store = context.store;
    router.add("GET", QStringLiteral("/api/v1/executions/{id}/transcript"),
               withBearer(context, [&store](const HttpRequest& request, const AuthContext& user) {
        const QString executionId = request.params.value(QStringLiteral("id"));
        const auto owner = store.terminalRunOfExecution(executionId);
        if (!owner || owner->first != user.userId)
            return HttpResponse::detailText(404, QStringLiteral("Execution not found"));
        const Json set = store.metaJson(recordingAnswerKey(executionId), Json());
        if (set.is_object() && set.contains("status") && set["status"].is_number_integer())
            return HttpResponse::detailText(set["status"].get<int>(), jsonString(set, "message"));
        if (!set.is_null())
            return HttpResponse::json(200, set);

        QByteArray output;
        QByteArray timing;
        for (const Store::TerminalFrameRow& frame : store.terminalFramesAfter(executionId, 0)) {
            if (frame.kind != QLatin1String("stdout"))
                continue;
            if (output.isEmpty())
                timing += "0 " + QByteArray::number(store.terminalFrameTime(executionId, frame.seq)) + '\n';
            output += frame.bytes;
            timing += QByteArray::number(output.size()) + ' '
                + QByteArray::number(store.terminalFrameTime(executionId, frame.seq)) + '\n';
        }
        Json parts = Json::array();
        for (qsizetype at = 0; at < output.size(); at += kRecordingPartBytes) {
            const QString path = standInPutRecordingFile(store, executionId, standInGzip(output.mid(at, kRecordingPartBytes)));
            parts.push_back(toStd(recordingAddress(request, path)));
        }
        Json answer{{"parts", parts}, {"gaps", Json::array()}};
        if (!timing.isEmpty())
            answer["timing"] = toStd(recordingAddress(request, standInPutRecordingFile(store, executionId, standInGzip(timing))));
        return HttpResponse::json(200, answer);
    }));

    router.add("GET", QStringLiteral("/recordings/{token}"), [&store](const HttpRequest& request) {
        const std::optional<QByteArray> bytes = store.terminalRecordingFile(request.params.value(QStringLiteral("token")));
        if (!bytes)
            return HttpResponse::detailText(404, QStringLiteral("Not found"));
        return HttpResponse::bytes(200, *bytes, "application/gzip");
    });
}

} // namespace tolvik::devbackend
