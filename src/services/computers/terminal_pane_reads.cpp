#include "services/computers/terminal_pane_reads.h"

#include "services/backend/backend_api_exception.h"
#include "services/computers/recording_loader.h"
#include "services/computers/terminal_sessions_api.h"
#include "utils/async/async_errors.h"

namespace tolvik {

namespace {

// Each read owns its client in its own frame: a pane closed mid-read leaves nothing dangling.
QCoro::Task<TerminalFolder> paneListFiles(AccessTokenSource tokens, QString executionId, QString path)
{
    const TerminalSessionsApi api(std::move(tokens));
    auto reading = api.listFiles(std::move(executionId), path.isEmpty() ? std::nullopt : std::optional<QString>(path));
    co_return co_await std::move(reading);
}

QCoro::Task<TerminalFileText> paneReadText(AccessTokenSource tokens, QString executionId, QString path)
{
    const TerminalSessionsApi api(std::move(tokens));
    auto reading = api.readText(std::move(executionId), std::move(path));
    co_return co_await std::move(reading);
}

QCoro::Task<TerminalPaneFile> paneReadFile(AccessTokenSource tokens, QString executionId, QString path)
{
    const TerminalSessionsApi api(std::move(tokens));
    auto reading = api.readFile(std::move(executionId), std::move(path));
    TerminalFileBytes file = co_await std::move(reading);
    co_return TerminalPaneFile{std::move(file.name), std::move(file.bytes)};
}

QCoro::Task<TerminalDiff> paneDiff(AccessTokenSource tokens, QString executionId)
{
    const TerminalSessionsApi api(std::move(tokens));
    auto reading = api.diff(std::move(executionId));
    co_return co_await std::move(reading);
}

} // namespace

TerminalPaneSource terminalPaneReads(AccessTokenSource tokens, HttpTransport& transport, DownloadSaveService saver)
{
    TerminalPaneSource source;
    source.listFiles = [tokens](QString executionId, QString path) {
        return paneListFiles(tokens, std::move(executionId), std::move(path));
    };
    source.readText = [tokens](QString executionId, QString path) {
        return paneReadText(tokens, std::move(executionId), std::move(path));
    };
    source.readFile = [tokens](QString executionId, QString path) {
        return paneReadFile(tokens, std::move(executionId), std::move(path));
    };
    source.save = [saver](const QByteArray& bytes, const QString& name) {
        const SavedFile saved = saver.saveBytes(bytes, name);
        return TerminalPaneSaved{saved.path, saved.location, saved.name};
    };
    source.diff = [tokens](QString executionId) { return paneDiff(tokens, std::move(executionId)); };
    source.recording = [tokens, download = recordingDownloads(transport)](QString executionId) {
        return loadRecording(BackendJsonClient(tokens), std::move(executionId), download);
    };
    source.backendFailure = [](const std::exception_ptr& failure) -> std::optional<TerminalPaneFailure> {
        if (const auto* refusal = failureAs<BackendApiException>(failure))
            return TerminalPaneFailure{refusal->message(), refusal->error().isExpired()};
        return std::nullopt;
    };
    return source;
}

} // namespace tolvik
