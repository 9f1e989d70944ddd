#pragma once

#include "models/teams/workspace_settings_records.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class Preferences;

// The workspace's transcript words as shown: the last known list plus the adds and removals sent
// and not yet answered, and the failures to tell.
struct TranscriptWordsState
{
    std::optional<TranscriptWords> confirmed;
    bool loading = false;
    std::optional<QString> readError;
    QStringList pendingAdds;    // normalised, as typed, in the order sent
    QStringList pendingRemoves; // keys
    std::optional<QString> addError;
    QMap<QString, QString> removeErrors; // key -> message

    // The confirmed words not being removed, then each pending add not yet among them.
    QStringList words() const;
    // The confirmed automatic words not being added by hand.
    QStringList automatic() const;
    bool isPendingAdd(const QString& word) const;
    bool isPendingRemove(const QString& word) const;

    bool operator==(const TranscriptWordsState&) const = default;
};

// One workspace's transcript words for the signed-in user: cached under
// "transcript-words-v1:<user>:<workspace>", read from the backend, added and removed optimistically.
// A read that overlapped a write never overwrites what the write shows.
class TranscriptWordsNotifier final : public StateNotifier<TranscriptWordsState>
{
public:
    struct Ops
    {
        std::function<QCoro::Task<TranscriptWords>(QString teamId)> get;
        // The stored spelling.
        std::function<QCoro::Task<QString>(QString teamId, QString word)> add;
        std::function<QCoro::Task<void>(QString teamId, QString word)> remove;
    };

    // `userId` empty: nobody is signed in and nothing is cached.
    TranscriptWordsNotifier(QString userId, QString workspaceId, Ops ops, Preferences* cache);
    ~TranscriptWordsNotifier() override;

    const QString& userId() const { return _userId; }
    const QString& workspaceId() const { return _workspaceId; }

    [[nodiscard]] QCoro::Task<void> fetch();
    // True when the word is listed afterwards or there was nothing to add; false when refused.
    [[nodiscard]] QCoro::Task<bool> add(QString word);
    [[nodiscard]] QCoro::Task<void> remove(QString word);
    void dismissAddError();
    void dismissRemoveError(const QString& word);

protected:
    void onDispose() override;

private:
    void settle();
    void writeCache(const TranscriptWords& words);

    QString _userId;
    QString _workspaceId;
    Ops _ops;
    Preferences* _cache;
    quint64 _writes = 0;
    AliveToken _alive;
};

// One per workspace id; made again when the signed-in user changes.
extern const FamilyProvider<TranscriptWordsNotifier, QString> transcriptWordsProvider;

} // namespace tolvik
