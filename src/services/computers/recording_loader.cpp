#include "services/computers/recording_loader.h"

#include "services/backend/backend_api_exception.h"
#include "services/http/http_transport.h"
#include "utils/async/cpu_pool.h"

#include <zlib.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tolvik {

namespace {

constexpr const char* kPartNotDownloaded = "Part of the recording could not be downloaded.";
constexpr const char* kRecordingTooLarge = "Couldn't load this session's recording.";

[[noreturn]] void throwTooLarge()
{
    throw BackendApiException(std::nullopt, QStringLiteral("too_large"), QString::fromUtf8(kRecordingTooLarge));
}

[[nodiscard]] QCoro::Task<QByteArray> inflatedFile(RecordingDownload download, QUrl url, qint64 limit,
                                                   std::shared_ptr<std::atomic<qint64>> total)
{
    auto fetching = download(url);
    QByteArray gzip = co_await std::move(fetching);
    auto inflating = runOnPool([gzip = std::move(gzip), limit, total] {
        return gunzipRecordingPart(gzip, limit, total.get());
    });
    co_return co_await std::move(inflating);
}

} // namespace

QByteArray gunzipRecordingPart(const QByteArray& gzip, qint64 limit, std::atomic<qint64>* total)
{
    z_stream stream{};
    // 16 + the largest window: a gzip header and trailer, not a bare zlib stream.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        throw std::runtime_error("inflate could not start");
    const auto end = std::unique_ptr<z_stream, void (*)(z_stream*)>(&stream, [](z_stream* s) { inflateEnd(s); });
    QByteArray out;
    constexpr qsizetype kChunk = 256 * 1024;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.constData()));
    stream.avail_in = uInt(gzip.size());
    qint64 own = 0;
    while (true) {
        const qsizetype before = out.size();
        out.resize(before + kChunk);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        stream.avail_out = uInt(kChunk);
        const int result = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = kChunk - qsizetype(stream.avail_out);
        out.resize(before + produced);
        own += produced;
        const qint64 sum = total ? total->fetch_add(produced) + produced : own;
        if (sum > limit)
            throwTooLarge();
        if (result == Z_STREAM_END) {
            if (stream.avail_in == 0)
                break;
            // Another gzip member follows.
            if (inflateReset(&stream) != Z_OK)
                throw std::runtime_error("inflate could not go on");
            continue;
        }
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            throw std::runtime_error("gzip data ends early");
        if (result != Z_OK && result != Z_BUF_ERROR)
            throw std::runtime_error(stream.msg ? stream.msg : "not gzip data");
    }
    out.squeeze();
    return out;
}

RecordingDownload recordingDownloads(HttpTransport& transport)
{
    return [&transport](QUrl url) { return downloadRecordingFile(transport, std::move(url)); };
}

QCoro::Task<QByteArray> downloadRecordingFile(HttpTransport& transport, QUrl url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw BackendApiException(std::nullopt, QStringLiteral("unavailable"), QString::fromUtf8(kPartNotDownloaded));
    HttpRequest request;
    request.url = url;
    // The transcript names these addresses; only the backend's own hosts may be private.
    request.publicHostsOnly = true;
    auto sending = transport.send(std::move(request));
    HttpResponse response = co_await std::move(sending);
    if (response.status != 200)
        throw BackendApiException(response.status, QStringLiteral("unavailable"), QString::fromUtf8(kPartNotDownloaded));
    co_return std::move(response.body);
}

QCoro::Task<Recording> loadRecording(BackendJsonClient client, QString executionId, RecordingDownload download,
                                     qint64 maxBytes)
{
    if (!download)
        throw std::invalid_argument("no recording download");
    const QString path = QStringLiteral("/executions/") + BackendJsonClient::pathPart(executionId)
        + QStringLiteral("/transcript");
    auto reading = client.get(path);
    Json answer = co_await std::move(reading);
    if (!answer.is_object())
        answer = Json::object();

    std::vector<QUrl> files;
    if (const auto parts = answer.find("parts"); parts != answer.end() && parts->is_array()) {
        for (const Json& part : *parts) {
            if (!part.is_string())
                throw BackendApiException(std::nullopt, QStringLiteral("bad_response"),
                                          QStringLiteral("The recording's parts are not addresses."));
            files.emplace_back(QString::fromStdString(part.get<std::string>()));
        }
    }
    if (const auto url = answer.find("url"); url != answer.end() && url->is_string())
        files.emplace_back(QString::fromStdString(url->get<std::string>()));

    auto total = std::make_shared<std::atomic<qint64>>(0);
    // Every part starts before the first is awaited; the first failure in list order wins once all end.
    std::vector<QCoro::Task<QByteArray>> fetches;
    fetches.reserve(files.size());
    for (const QUrl& file : files)
        fetches.push_back(inflatedFile(download, file, maxBytes, total));
    std::vector<QByteArray> parts(fetches.size());
    std::exception_ptr failure;
    for (std::size_t i = 0; i < fetches.size(); ++i) {
        try {
            parts[i] = co_await std::move(fetches[i]);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);

    Recording recording;
    qsizetype length = 0;
    for (const QByteArray& part : parts)
        length += part.size();
    recording.bytes.reserve(length);
    for (QByteArray& part : parts) {
        recording.bytes.append(part);
        part = QByteArray();
    }

    if (const auto timing = answer.find("timing"); timing != answer.end() && timing->is_string()) {
        auto fetching = inflatedFile(download, QUrl(QString::fromStdString(timing->get<std::string>())), maxBytes, total);
        const QByteArray text = co_await std::move(fetching);
        recording.timing = parseTiming(QString::fromUtf8(text));
    }
    if (const auto gaps = answer.find("gaps"); gaps != answer.end() && gaps->is_array())
        recording.gaps = qint64(gaps->size());
    co_return recording;
}

} // namespace tolvik
