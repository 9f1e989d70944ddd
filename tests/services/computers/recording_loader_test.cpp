#include "services/computers/recording_loader.h"

#include "api_context.h"
#include "core/config/app_constants.h"
#include "dev_backend.h"
#include "http_message.h"
#include "calls/recording_routes.h"
#include "services/backend/backend_api_exception.h"
#include "services/http/http_transport.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/async_errors.h"
#include "utils/async/completer.h"
#include "terminal/terminal_live.h"
#include "services/computers/terminal_pane_reads.h"
#include "services/computers/terminal_sessions_api.h"
#include "models/computers/unified_diff.h"

#include <QFile>
#include <QTemporaryDir>

#include <zlib.h>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// gzip of `count` zero bytes, made a megabyte at a time so the test never holds the output.
QByteArray recordingZeroes(qint64 count)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    const QByteArray zeroes(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    for (qint64 left = count; left >= 0; left -= zeroes.size()) {
        const bool last = left <= zeroes.size();
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeroes.constData()));
        stream.avail_in = uInt(std::min<qint64>(left, zeroes.size()));
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
        if (last)
            break;
    }
    deflateEnd(&stream);
    return out;
}

class RecordingLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        devbackend::standInPutComputer(backend->store(), ada.userId,
                                       Json{{"id", "desk"}, {"kind", "personal"}, {"can_use", true}, {"state", "online"},
                                            {"shell_enabled", true},
                                            {"capabilities", {{"terminal", {{"interactive", true}}}}}});
        TerminalStartOptions options;
        options.program = QStringLiteral("shell");
        executionId = test::waitForTask(api().start(false, QStringLiteral("desk"), std::nullopt, options)).executionId;
    }
    void TearDown() override
    {
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }
    TerminalSessionsApi api() const
    {
        return TerminalSessionsApi([token = ada.accessToken] { return std::optional<QString>(token); });
    }
    BackendJsonClient client() const
    {
        return BackendJsonClient([token = ada.accessToken] { return std::optional<QString>(token); });
    }
    // A file the stand-in keeps, addressed on `host` (the backend's own by default).
    std::string fileUrl(const QByteArray& bytes, const QString& host = QStringLiteral("127.0.0.1"))
    {
        QUrl url = backend.baseUrl();
        url.setHost(host);
        url.setPath(devbackend::standInPutRecordingFile(backend->store(), executionId, bytes));
        return url.toString().toStdString();
    }
    qsizetype fileRequests()
    {
        qsizetype count = 0;
        for (const devbackend::HttpRequest& request : backend->requestLog())
            count += request.path.startsWith(QLatin1String("/recordings/")) ? 1 : 0;
        return count;
    }
    std::optional<BackendApiException> loadFailure(RecordingDownload download = {})
    {
        try {
            if (!download)
                download = recordingDownloads(HttpTransport::instance());
            test::waitForTask(loadRecording(client(), executionId, std::move(download)));
        } catch (const BackendApiException& failure) {
            return failure;
        } catch (const std::exception&) {
            return BackendApiException(std::nullopt, QStringLiteral("other"), QString());
        }
        return std::nullopt;
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount ada;
    QString executionId;
};

TEST_F(RecordingLoaderTest, ReadsTheSessionsOwnOutputAndTiming)
{
    const Recording recording = test::waitForTask(loadRecording(client(), executionId, recordingDownloads(HttpTransport::instance())));
    QByteArray frames;
    for (const devbackend::Store::TerminalFrameRow& frame : backend->store().terminalFramesAfter(executionId, 0))
        frames += frame.kind == QLatin1String("stdout") ? frame.bytes : QByteArray();
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(recording.bytes, frames);
    ASSERT_FALSE(recording.timing.isEmpty());
    EXPECT_EQ(recording.timing.back().offset, frames.size());
    EXPECT_EQ(recording.gaps, 0);
}

TEST_F(RecordingLoaderTest, JoinsPartsInListOrderWithUrlLastAndCountsGaps)
{
    const Json answer{{"parts", {fileUrl(devbackend::standInGzip("one ")), fileUrl(devbackend::standInGzip("two "))}},
                      {"url", fileUrl(devbackend::standInGzip("three") + devbackend::standInGzip("!"))},
                      {"timing", fileUrl(devbackend::standInGzip("0 1000\n4 1500\nbad\n"))},
                      {"gaps", Json::array({1, 2})}};
    devbackend::standInSetRecordingAnswer(backend->store(), executionId, answer);
    const Recording recording = test::waitForTask(loadRecording(client(), executionId, recordingDownloads(HttpTransport::instance())));
    EXPECT_EQ(recording.bytes, QByteArray("one two three!"));
    EXPECT_EQ(recording.timing, (QList<TimingPoint>{{0, 1000}, {4, 1500}}));
    EXPECT_EQ(recording.gaps, 2);

    devbackend::standInSetRecordingAnswer(backend->store(), executionId, Json::array({1}));
    const Recording empty = test::waitForTask(loadRecording(client(), executionId, recordingDownloads(HttpTransport::instance())));
    EXPECT_TRUE(empty.bytes.isEmpty());
    EXPECT_TRUE(empty.timing.isEmpty());
}

TEST_F(RecordingLoaderTest, RefusedOrBrokenPartsFailTheLoad)
{
    // A part that is not an address.
    devbackend::standInSetRecordingAnswer(backend->store(), executionId, Json{{"parts", Json::array({fileUrl("x"), 3})}});
    std::optional<BackendApiException> failure = loadFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), QStringLiteral("bad_response"));

    // A part answered 404.
    std::string missing = fileUrl(devbackend::standInGzip("x"));
    missing.replace(missing.find("/recordings/") + 12, 4, "nope");
    devbackend::standInSetRecordingAnswer(backend->store(), executionId, Json{{"parts", {fileUrl(devbackend::standInGzip("a")), missing}}});
    failure = loadFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->status(), 404);
    EXPECT_EQ(failure->code(), QStringLiteral("unavailable"));
    EXPECT_EQ(failure->message(), QStringLiteral("Part of the recording could not be downloaded."));

    // Bytes that are not gzip.
    devbackend::standInSetRecordingAnswer(backend->store(), executionId, Json{{"parts", {fileUrl("plain text")}}});
    failure = loadFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), QStringLiteral("other"));

    // Gone for good: the backend's own refusal.
    devbackend::standInSetRecordingAnswer(backend->store(), executionId,
                                          Json{{"status", 410}, {"message", "This recording has expired."}});
    failure = loadFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->status(), 410);
    EXPECT_EQ(failure->message(), QStringLiteral("This recording has expired."));
}

TEST_F(RecordingLoaderTest, OnlyWebAddressesOfPublicHostsOrTheBackendAreFetched)
{
    const QByteArray gzip = devbackend::standInGzip("secret");
    for (const std::string& url : {fileUrl(gzip, QStringLiteral("localhost")), std::string("file:///etc/passwd"),
                                   std::string("http://10.0.0.7/part"), std::string("http://169.254.169.254/x")}) {
        devbackend::standInSetRecordingAnswer(backend->store(), executionId, Json{{"parts", {url}}});
        EXPECT_TRUE(loadFailure()) << url;
    }
    EXPECT_EQ(fileRequests(), 0);
}

TEST_F(RecordingLoaderTest, PartsAreFetchedTogetherAndTheFirstFailureInOrderWins)
{
    devbackend::standInSetRecordingAnswer(backend->store(), executionId,
                                          Json{{"parts", {"http://a.example/1", "http://a.example/2", "http://a.example/3"}}});
    QList<QUrl> asked;
    QList<Completer<QByteArray>> gates;
    const RecordingDownload download = [&](QUrl url) -> QCoro::Task<QByteArray> {
        asked.append(url);
        Completer<QByteArray> gate;
        gates.append(gate);
        return gate.task();
    };
    std::optional<Recording> loaded;
    std::exception_ptr failure;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            loaded = co_await loadRecording(client(), executionId, download);
        } catch (...) {
            failure = std::current_exception();
        }
    };
    QCoro::Task<void> loading = run();
    ASSERT_TRUE(test::pumpUntil([&] { return asked.size() == 3; })) << "every part is asked for before any arrives";
    gates[2].fail(BackendApiException(500, QStringLiteral("unavailable"), QStringLiteral("third")));
    gates[1].fail(BackendApiException(404, QStringLiteral("unavailable"), QStringLiteral("second")));
    gates[0].complete(devbackend::standInGzip("first"));
    test::waitForTask(std::move(loading));
    EXPECT_FALSE(loaded);
    ASSERT_TRUE(failure);
    const auto* refusal = failureAs<BackendApiException>(failure);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->message(), QStringLiteral("second"));
}

TEST_F(RecordingLoaderTest, StopsPastTheOutputLimitOverAllParts)
{
    // Each part alone is under the limit; together they are past it.
    const QByteArray half = recordingZeroes(kMaxRecordingBytes / 2 + 1024);
    devbackend::standInSetRecordingAnswer(backend->store(), executionId, Json{{"parts", {"http://a.example/1", "http://a.example/2"}}});
    const RecordingDownload download = [half](QUrl) -> QCoro::Task<QByteArray> { co_return half; };
    const std::optional<BackendApiException> failure = loadFailure(download);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), QStringLiteral("too_large"));
    EXPECT_EQ(failure->message(), QStringLiteral("Couldn't load this session's recording."));

    // Exactly at the limit still loads.
    EXPECT_EQ(gunzipRecordingPart(recordingZeroes(4096), 4096).size(), 4096);
    EXPECT_THROW(gunzipRecordingPart(recordingZeroes(4097), 4096), BackendApiException);
}

TEST_F(RecordingLoaderTest, ThePanesReadTheSessionOverItsEndpoints)
{
    QTemporaryDir downloads;
    DownloadSaveService::Options options;
    options.downloadsFolder = downloads.path();
    const TerminalPaneSource source =
        terminalPaneReads([token = ada.accessToken] { return std::optional<QString>(token); }, HttpTransport::instance(),
                          DownloadSaveService(options));
    test::waitForTask(api().attach(executionId, "one\ntwo\n", QStringLiteral("notes.txt")));

    const TerminalFolder folder = test::waitForTask(source.listFiles(executionId, QString()));
    ASSERT_EQ(folder.entries.size(), 1);
    EXPECT_EQ(folder.entries[0].name, QStringLiteral("notes.txt"));
    const TerminalFileText text = test::waitForTask(source.readText(executionId, QStringLiteral("uploads/notes.txt")));
    EXPECT_EQ(text.text, QStringLiteral("one\ntwo\n"));

    const TerminalPaneFile file = test::waitForTask(source.readFile(executionId, QStringLiteral("uploads/notes.txt")));
    const TerminalPaneSaved saved = source.save(file.bytes, file.name);
    ASSERT_TRUE(saved.path);
    EXPECT_EQ(saved.location, QStringLiteral("Downloads"));
    QFile written(*saved.path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("one\ntwo\n"));

    const TerminalDiff diff = test::waitForTask(source.diff(executionId));
    const QList<DiffFile> files = parseUnifiedDiff(diff.diff);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].path, QStringLiteral("uploads/notes.txt"));
    EXPECT_EQ(files[0].status, DiffFile::Status::added);
    EXPECT_EQ(files[0].added, 2);

    const Recording recording = test::waitForTask(source.recording(executionId));
    EXPECT_FALSE(recording.bytes.isEmpty());

    try {
        test::waitForTask(source.readText(executionId, QStringLiteral("uploads/missing.txt")));
        ADD_FAILURE() << "a missing file reads";
    } catch (...) {
        const std::optional<TerminalPaneFailure> refusal = source.refusal(std::current_exception());
        ASSERT_TRUE(refusal);
        EXPECT_FALSE(refusal->expired);
        EXPECT_EQ(refusal->message, QStringLiteral("File not found"));
    }
    // A recording the backend says is gone for good is told apart from a missing file.
    devbackend::standInSetRecordingAnswer(backend->store(), executionId,
                                          Json{{"status", 410}, {"message", "This recording has expired."}});
    try {
        test::waitForTask(source.recording(executionId));
        ADD_FAILURE() << "an expired recording loads";
    } catch (...) {
        const std::optional<TerminalPaneFailure> refusal = source.refusal(std::current_exception());
        ASSERT_TRUE(refusal);
        EXPECT_TRUE(refusal->expired);
        EXPECT_EQ(refusal->message, QStringLiteral("This recording has expired."));
    }
    EXPECT_FALSE(source.refusal(std::make_exception_ptr(std::runtime_error("other"))));
}

} // namespace
} // namespace tolvik
