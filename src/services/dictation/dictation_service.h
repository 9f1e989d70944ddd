#pragma once

#include "core/dictation/dictation_draft.h"
#include "services/backend/backend_json_client.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tolvik {

class AccountSession;
class ApiService;

// Turns speech into message text through the backend: recorded files are
// transcribed, dictated runs corrected.
class DictationService
{
public:
    // No `api`: transcription speaks with `client`'s tokens, as corrections do.
    DictationService(ApiService* api, BackendJsonClient client);
    // The account's: its ApiService and its credentials.
    static DictationService& of(AccountSession& session);
    ~DictationService();
    DictationService(const DictationService&) = delete;
    DictationService& operator=(const DictationService&) = delete;

    // The transcript of a recorded file without speaker and time prefixes;
    // none when nothing is left. Failures propagate.
    [[nodiscard]] QCoro::Task<std::optional<QString>> transcribe(QString path) const;
    // POST "/dictation/correct"; replacements with a text run id and text.
    [[nodiscard]] QCoro::Task<QList<RunReplacement>> correct(QList<DictationRun> runs,
                                                             std::optional<QString> workspaceId,
                                                             std::optional<QString> roomId) const;

    // The body of "/dictation/correct": each run with "id", "source", "text", "confidence" when
    // it has one and at most five "alternatives" when it has some; "room_id", "workspace_id".
    static Json correctionBody(const QList<DictationRun>& runs, const std::optional<QString>& workspaceId,
                               const std::optional<QString>& roomId);
    // The "replacements" of a correction answer, in order: elements whose "run_id" and "text" are
    // both texts; others are skipped. Throws unless the answer is an object.
    static QList<RunReplacement> replacementsFrom(const Json& answer);
    // Drops a leading "[00:01:02] Name:" from every line, joins the non-empty
    // lines with single spaces; none when empty.
    static std::optional<QString> cleanTranscript(const QString& raw);
    // The text to add after `existing`: one space first unless it is empty or
    // ends in whitespace.
    static QString append(const QString& existing, const QString& addition);

private:
    std::unique_ptr<ApiService> _ownApi;
    ApiService* _api;
    BackendJsonClient _client;
};

} // namespace tolvik
