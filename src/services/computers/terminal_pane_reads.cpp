#include "services/computers/terminal_pane_reads.h"

#include "services/backend/backend_api_exception.h"
#include "services/computers/recording_loader.h"
#include "services/computers/terminal_sessions_api.h"
#include "utils/async/async_errors.h"

namespace tolvik {

TerminalPaneSource terminalPaneReads(AccessTokenSource tokens, HttpTransport& transport, DownloadSaveService saver)
{
    TerminalPaneSource source;
    const TerminalSessionsApi api(tokens);
    source.listFiles = [api](QString executionId, QString path) {
        return api.listFiles(std::move(executionId), path.isEmpty() ? std::nullopt : std::optional<QString>(path));
    };
    source.readText = [api](QString executionId, QString path) { return api.readText(std::move(executionId), std::move(path)); };
    source.readFile = [api](QString executionId, QString path) -> QCoro::Task<TerminalPaneFile> {
        auto reading = api.readFile(std::move(executionId), std::move(path));
        TerminalFileBytes file = co_await std::move(reading);
        co_return TerminalPaneFile{std::move(file.name), std::move(file.bytes)};
    };
    source.save = [saver](const QByteArray& bytes, const QString& name) {
        const SavedFile saved = saver.saveBytes(bytes, name);
        return TerminalPaneSaved{saved.path, saved.location, saved.name};
    };
    source.diff = [api](QString executionId) { return api.diff(std::move(executionId)); };
    source.recording = [tokens, download = recordingDownloads(transport)](QString executionId) {
        return loadRecording(BackendJsonClient(tokens), std::move(executionId), download);
    };
    source.backendFailure = [](const std::exception_ptr& failure) -> std::optional<TerminalPaneFailure> {
        if (const auto* refusal = failureAs<BackendApiException>(failure))
            return TerminalPaneFailure{refusal->message(), refusal->status()};
        return std::nullopt;
    };
    return source;
}

} // namespace tolvik
