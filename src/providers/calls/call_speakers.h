#pragma once

#include "models/calls/call_reads.h"
#include "models/calls/transcript_speakers.h"
#include "providers/calls/call_speaker_rename.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

enum class SpeakerRenameStatus { sending, done, failed };

// The last rename of one label in a speaker view.
struct SpeakerRename
{
    QString name; // as cleaned; the raw input when refused here
    std::optional<QString> userId;
    SpeakerRenameStatus status = SpeakerRenameStatus::sending;
    std::optional<QString> error;
    bool canMerge = false; // another voice has the name: merging is offered

    bool operator==(const SpeakerRename&) const = default;
};

// A read of something asynchronous as its watchers see it: loading (keeping the previous value), the
// value, or the failure's text.
template <typename T>
struct CallSpeakersLoad
{
    std::optional<T> value;
    bool isLoading = true;
    std::optional<QString> error;

    bool operator==(const CallSpeakersLoad&) const = default;
};
// The transcript document's Markdown content as read.
using CallTranscriptRead = CallSpeakersLoad<QString>;

struct CallSpeakersState
{
    // Loading at first; the speakers of the last good read; the error of a first read that failed.
    CallSpeakersLoad<QList<TranscriptSpeaker>> speakers;
    QList<TranscriptTurn> turns;
    QMap<QString, SpeakerRename> renames; // by the label (live: the voice id) asked for
    // The last read found no transcript document for this user (absent, or no access).
    bool documentAbsent = false;

    // The pending or done rename's name, else the label itself.
    QString nameOf(const QString& label) const;
    // The speakers whose shown name is still a placeholder, in speaker order.
    QStringList unnamedLabels() const;
    int linesOf(const QString& label) const;

    bool operator==(const CallSpeakersState&) const = default;
};

// A call's speakers and their renames: a rename shows its new name at once, one request per label
// at a time; refusals become the messages a view shows ("name_taken" offers merging).
class CallSpeakersNotifier final : public StateNotifier<CallSpeakersState>
{
public:
    static constexpr const char* kLocalRefusal = "A name can't be empty or contain a colon.";
    static constexpr const char* kRetryMessage = "Couldn't rename this speaker. Try again.";

    // `callKey`: the session key renames are sent for; `isLive`: labels are voice ids.
    CallSpeakersNotifier(QString callKey, bool isLive, std::shared_ptr<const CallSpeakerRenameSender> send,
                         std::function<void()> onRenamed);
    ~CallSpeakersNotifier() override;

    const QString& callKey() const { return _callKey; }
    bool isLive() const { return _isLive; }

    [[nodiscard]] QCoro::Task<std::optional<LearnedTranscriptWord>> rename(QString label, QString name,
                                                                           std::optional<QString> userId,
                                                                           bool merge = false);
    // Repeats the label's refused rename as a merge.
    [[nodiscard]] QCoro::Task<std::optional<LearnedTranscriptWord>> merge(QString label);
    // Drops the done renames the transcript now shows.
    void settle(const std::function<bool(const QString& label, const SpeakerRename& rename)>& shows);
    // A read of the transcript document: its Markdown content while loading again, on data or
    // after an error (the previous content then).
    void transcriptRead(const CallTranscriptRead& document);
    // The last read found no document: with nothing read before, the speakers fail with `error`.
    void documentMissing(const QString& error);
    // Reads the transcript again, as after a rename.
    void readAgain();
    // The live transcript's lines, as (voice id, speaker name): done renames they show go.
    void liveLinesRead(const QList<std::pair<QString, QString>>& voiceNames);

protected:
    void onDispose() override;

private:
    void setRename(const QString& label, SpeakerRename rename);

    QString _callKey;
    bool _isLive;
    std::shared_ptr<const CallSpeakerRenameSender> _send;
    std::function<void()> _onRenamed;
    AliveToken _alive;
};

// The message of a refused rename other than "name_taken".
QString speakerRenameRefusal(const std::exception& error);

} // namespace tolvik
