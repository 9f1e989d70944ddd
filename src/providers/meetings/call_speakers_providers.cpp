#include "providers/meetings/call_speakers_providers.h"

#include "providers/documents/open_documents.h"
#include "providers/meetings/live_transcript.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"

#include <QPointer>

#include <memory>
#include <stdexcept>
#include <utility>

namespace tolvik {

namespace {

// Reads the transcript document into the notifier: loading with the last content, then the new
// content or the error.
QCoro::Task<void> readCallTranscriptInto(QPointer<CallSpeakersNotifier> speakers, QPointer<DocumentReader> reader,
                                         QString documentId, std::shared_ptr<std::optional<QString>> last,
                                         std::shared_ptr<quint64> generation)
{
    const quint64 mine = ++*generation;
    CallTranscriptRead loading;
    loading.value = *last;
    if (speakers && !speakers->isDisposed())
        speakers->transcriptRead(loading);
    CallTranscriptRead read;
    read.isLoading = false;
    try {
        std::optional<Document> document;
        if (reader)
            document = co_await reader->read(documentId);
        if (!document) {
            // Absent or not readable by this user: told apart from a read that failed.
            if (speakers && !speakers->isDisposed() && mine == *generation)
                speakers->documentMissing(QStringLiteral("The transcript isn't available."));
            co_return;
        }
        read.value = document->content.value_or(QString());
    } catch (const std::exception& error) {
        read.value = *last;
        read.error = QString::fromUtf8(error.what());
    }
    if (!speakers || speakers->isDisposed() || mine != *generation)
        co_return;
    if (read.value && !read.error)
        *last = read.value;
    if (read.error) {
        // An error after a good read keeps the last good speakers.
        CallTranscriptRead failed;
        failed.isLoading = false;
        failed.error = read.error;
        speakers->transcriptRead(failed);
        co_return;
    }
    speakers->transcriptRead(read);
}

} // namespace

const FamilyProvider<CallSpeakersNotifier, CallSpeakersKey> callSpeakersProvider{
    "callSpeakersProvider",
    [](StateContainer& container, const CallSpeakersKey& key) {
        QPointer<DocumentReader> reader(&container.read(documentProvider));
        std::shared_ptr<const CallSpeakerRenameSender> send = container.read(callSpeakerRenameSenderProvider).state();
        auto last = std::make_shared<std::optional<QString>>();
        auto generation = std::make_shared<quint64>(0);
        auto self = std::make_shared<QPointer<CallSpeakersNotifier>>();
        const QString documentId = key.documentId;
        auto reread = [self, reader, documentId, last, generation] {
            if (*self && !(*self)->isDisposed())
                spawn(readCallTranscriptInto(*self, reader, documentId, last, generation), "call transcript read");
        };
        auto speakers = std::make_unique<CallSpeakersNotifier>(key.sessionPk, false, std::move(send), reread);
        *self = speakers.get();
        reread();
        return speakers;
    },
    FamilyOptions{.autoDispose = true}};

const FamilyProvider<CallSpeakersNotifier, QString> liveSpeakersProvider{
    "liveSpeakersProvider",
    [](StateContainer& container, const QString& sessionKey) {
        std::shared_ptr<const CallSpeakerRenameSender> send = container.read(callSpeakerRenameSenderProvider).state();
        // Lines and voices are the live transcript's: after a rename it reads itself again, and the
        // renames its lines show settle.
        QPointer<LiveTranscriptNotifier> transcript(&container.read(liveTranscriptProvider(sessionKey)));
        auto reread = [transcript] {
            if (transcript && !transcript->isDisposed())
                spawn(transcript->refreshTranscript(), "live transcript read after a rename");
        };
        auto speakers = std::make_unique<CallSpeakersNotifier>(sessionKey, true, std::move(send), reread);
        listen(*transcript, speakers.get(), [made = speakers.get()](const LiveTranscriptState& state) {
            QList<std::pair<QString, QString>> voiceNames;
            voiceNames.reserve(state.lines.size());
            for (const LiveTranscriptLine& line : state.lines) {
                if (line.voice)
                    voiceNames.append({*line.voice, line.speaker});
            }
            made->liveLinesRead(voiceNames);
        }, true);
        return speakers;
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
