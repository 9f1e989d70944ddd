#include "providers/chat/composer/composer_voice.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_draft_store.h"
#include "database/chat/chat_send_queue_store.h"
#include "database/chat_db_test_support.h"
#include "providers/chat/composer/live_dictation.h"
#include "providers/chat/composer/message_input_state.h"
#include "services/api/api_service.h"
#include "services/backend/api_errors.h"
#include "services/chat/chat_media_backend_fixture.h"
#include "services/chat/chat_service.h"
#include "services/dictation/dictation_service.h"
#include "services/http/http_transport.h"
#include "services/chat/outbox/chat_outbox_cache.h"
#include "services/chat/outbox/optimistic_outbox.h"
#include "services/media/audio_recording_service.h"
#include "support/process_tokens.h"
#include "support/fixtures/scratch_chat_database.h"
#include "support/fakes/fake_audio_recorder.h"
#include "support/fakes/fake_clock.h"
#include "support/snack_recording_attachment_ui.h"
#include "support/pump_until.h"
#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tolvik::test {
namespace {

using VoiceSnacks = SnackRecordingAttachmentUi;

struct SentNote
{
    QString content;
    MessageType type;
    RoomSendOptions options;
};

class ComposerVoiceTest : public ChatMediaBackendTest
{
protected:
    void SetUp() override
    {
        ChatMediaBackendTest::SetUp();
        const QString dbFile = _dir.filePath(QStringLiteral("chat.db"));
        _db = std::make_unique<ChatDatabaseHelper>([dbFile] { return dbFile; });
        waitForTask(_db->database());
        _outbox = std::make_unique<ChatOutboxCache>(_dir.filePath(QStringLiteral("outbox")));
        _prefs = std::make_unique<Preferences>(_dir.filePath(QStringLiteral("prefs.json")));
        auto recorder = std::make_unique<FakeAudioRecorder>();
        mic = recorder.get();
        _recording = std::make_unique<AudioRecordingService>(std::move(recorder), _dir.path());
        const QString token = alice.accessToken;
        _api = std::make_unique<ApiService>(ApiService::Options{[token] { return std::optional<QString>(token); }});
        _dictation = std::make_unique<DictationService>(_api.get(), BackendJsonClient(process_sign_in::tokenSource()));
        test::showProcessTokens([token] { return std::optional<QString>(token); });
        const QString user = alice.userId;
        _chat = std::make_unique<ChatService>(ChatService::Options{
            [token] { return std::optional<QString>(token); },
            [token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
            [user] { return std::optional<QString>(user); }, &HttpTransport::instance(), 0, _chatCache.get()});
        signedIn = alice.userId;
    }

    void TearDown() override
    {
        if (_voice) {
            EXPECT_TRUE(pumpUntil([this] {
                clock.advanceMs(100);
                return _voice->uploadsRunning() == 0;
            }));
        }
        _state.reset();
        drainEvents();
        test::hideProcessTokens();
        ChatMediaBackendTest::TearDown();
    }

    ComposerVoice& voice(bool liveAllowed = false)
    {
        MessageInputState::Callbacks callbacks;
        callbacks.onSendMessage = [this](QString content, MessageType type, RoomSendOptions options) {
            sent.append({content, type, options});
        };
        callbacks.onPendingUploaded = [this](QString pendingId, QString url, QString, qint64) {
            uploaded.append({pendingId, url});
        };
        MessageInputState::Deps deps;
        deps.drafts = &_db->drafts();
        deps.prefs = _prefs.get();
        deps.signedInUserId = [this] { return signedIn; };
        deps.draftPreview = [this](QString roomId, QString text) { previews.append({roomId, text}); };
        deps.media.chat = _chat.get();
        deps.media.outbox = _outbox.get();
        deps.media.chatDb = _db.get();
        deps.media.queues = &_queues;
        deps.media.openRoomId = [this]() { return _state ? _state->currentChatId() : std::nullopt; };
        deps.media.onMessageQueued = [this] { ++drains; };
        _state = std::make_unique<MessageInputState>(callbacks, deps);
        _state->uploads().setAttachmentUi(&snacks);
        _state->start(roomId, signedIn);
        EXPECT_TRUE(pumpUntil([this] { return _state->drafts().loadsRunning() == 0; }));
        ComposerVoice::Deps voiceDeps;
        voiceDeps.recording = _recording.get();
        voiceDeps.dictation = _dictation.get();
        voiceDeps.scheduler = &clock;
        voiceDeps.liveDictationAvailable = [liveAllowed] { return liveAllowed; };
        voiceDeps.workspaceId = [] { return std::optional<QString>(QStringLiteral("team-1")); };
        if (tweakVoiceDeps)
            tweakVoiceDeps(voiceDeps);
        _voice = _state->makeVoice(voiceDeps);
        QObject::connect(_voice, &ComposerVoice::correctedNoticeRequested, _voice,
                         [this](std::function<void()> undo) { undos.append(undo); });
        return *_voice;
    }

    // Changes the voice's collaborators before it is made.
    std::function<void(ComposerVoice::Deps&)> tweakVoiceDeps;

    void record(ComposerVoice& v, bool dictate, int seconds = 0)
    {
        waitForTask(v.startAudioRecording(dictate));
        ASSERT_TRUE(v.isRecordingAudio());
        clock.advanceMs(qint64(seconds) * 1000);
    }

    void scriptTranscript(const QString& text, qint64 delayMs = 0)
    {
        devbackend::ScriptedAnswer answer =
            devbackend::ScriptedAnswer::json(200, Json{{"transcript_content", text.toStdString()}});
        answer.delayMs = delayMs;
        backend->overrideRoute("POST", QStringLiteral("/api/v1/transcription/transcribe"), answer);
    }

    void failUploadLinks()
    {
        devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(400, Json{{"error", "scripted"}});
        answer.times = 0;
        backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/rooms/") + roomId + QStringLiteral("/uploads"),
                               answer);
    }

    int uploadLinkRequests()
    {
        return int(backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/") + roomId + QStringLiteral("/uploads"),
                                       "POST")
                       .size());
    }

    void settleUploads()
    {
        ASSERT_TRUE(pumpUntil([this] {
            clock.advanceMs(100);
            return _voice->uploadsRunning() == 0;
        }));
        drainEvents();
    }

    QList<Json> queuedUploads() { return waitForTask(_db->queues().getPendingUploads()); }

    QStringList outboxCopiesOf(const QString& pendingId) const
    {
        return QDir(_outbox->folder()).entryList({pendingId + QStringLiteral("__*")}, QDir::Files);
    }

    FakeClock clock;
    VoiceSnacks snacks;
    FakeAudioRecorder* mic = nullptr;
    std::optional<QString> signedIn;
    QList<SentNote> sent;
    QList<std::pair<QString, QString>> uploaded;
    QList<std::pair<QString, QString>> previews;
    QList<std::function<void()>> undos;
    int drains = 0;

    QTemporaryDir _dir;
    std::unique_ptr<ChatDatabaseHelper> _db;
    std::unique_ptr<ChatOutboxCache> _outbox;
    // The test's own send queues: nothing reaches the process's.
    OutboxRegistry _queues{_dir.filePath(QStringLiteral("queues"))};
    std::unique_ptr<Preferences> _prefs;
    std::unique_ptr<AudioRecordingService> _recording;
    std::unique_ptr<ApiService> _api;
    std::unique_ptr<DictationService> _dictation;
    // The chat service's own cache, apart from the composer's database.
    test::ScratchChatDatabase _chatCache;
    std::unique_ptr<ChatService> _chat;
    std::unique_ptr<MessageInputState> _state;
    ComposerVoice* _voice = nullptr; // a child of the state
};

TEST(RecordingTextTest, ElapsedTimeShowsMinutesModuloAnHourAndLevelsFollowDecibels)
{
    const std::vector<std::pair<int, QString>> times = {
        {0, QStringLiteral("0:00")}, {7, QStringLiteral("0:07")}, {750, QStringLiteral("12:30")},
        {3900, QStringLiteral("5:00")}, {3599, QStringLiteral("59:59")}};
    for (const auto& [seconds, text] : times)
        EXPECT_EQ(recordingElapsedText(seconds), text) << seconds;

    const std::vector<std::pair<std::optional<double>, double>> levels = {
        {std::nullopt, 0.0}, {-90.0, 0.0}, {-60.0, 0.0}, {-30.0, 0.5}, {0.0, 1.0}, {6.0, 1.0}};
    for (const auto& [dbfs, level] : levels)
        EXPECT_DOUBLE_EQ(AudioRecordingService::levelFromDbfs(dbfs), level);
    EXPECT_EQ(voiceNoteContent(), QString::fromUtf8("\xF0\x9F\x8E\x99\xEF\xB8\x8F Audio message"));
}

// Given no API client, a recording is transcribed with the tokens the corrections use (the
// account's), never the process's sign-in; a client of nobody sends nothing.
TEST_F(ComposerVoiceTest, ATranscriptionWithoutAnApiClientSpeaksWithTheCorrectionsTokens)
{
    const DevBackendAccount bob = backend.createAccount(QStringLiteral("bob-voice@example.com"), QStringLiteral("Bob"));
    const QString path = _dir.filePath(QStringLiteral("note.m4a"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("recorded speech");
    file.close();
    const auto transcriptions = [this] {
        return backend->requestsTo(QStringLiteral("/api/v1/transcription/transcribe"), "POST");
    };

    const DictationService asBob(nullptr, BackendJsonClient([token = bob.accessToken] { return std::optional<QString>(token); }));
    EXPECT_EQ(waitForTask(asBob.transcribe(path)), std::nullopt); // the stand-in hears no words
    ASSERT_EQ(transcriptions().size(), 1);
    EXPECT_EQ(transcriptions()[0].bearerToken(), bob.accessToken.toUtf8());

    const DictationService nobody(nullptr, BackendJsonClient::signedOut());
    EXPECT_THROW(waitForTask(nobody.transcribe(path)), ApiError);
    EXPECT_EQ(transcriptions().size(), 1);
}

TEST(DictationTextTest, TranscriptsLoseTheirPrefixesAndAppendWithOneSpace)
{
    EXPECT_EQ(DictationService::cleanTranscript(
                  QStringLiteral("[00:00:01.5] Alice: hello there\n\n[00:02] Bob:   how are you  ")),
              QStringLiteral("hello there how are you"));
    EXPECT_EQ(DictationService::cleanTranscript(QStringLiteral("[00:01] Alice:\n[00:03] Bob: ")), std::nullopt);
    EXPECT_EQ(DictationService::cleanTranscript(QStringLiteral("time: 5 pm")), QStringLiteral("time: 5 pm"));

    const std::vector<std::pair<QString, QString>> appends = {
        {QStringLiteral("hi"), QStringLiteral(" t")},
        {QStringLiteral("hi "), QStringLiteral("t")},
        {QStringLiteral("hi\n"), QStringLiteral("t")},
        {QString(), QStringLiteral("t")}};
    for (const auto& [existing, expected] : appends)
        EXPECT_EQ(DictationService::append(existing, QStringLiteral("t")), expected) << existing.toStdString();
}

TEST_F(ComposerVoiceTest, TheDurationStopsWhilePausedAndDiscardDeletesTheFile)
{
    ComposerVoice& v = voice();
    // What a recording bar watching the composer's recorder is told.
    QList<double> levels;
    std::pair<RecordingState, int> shown{RecordingState::stopped, -1};
    v.watchRecorder(
        _voice, [&shown](RecordingState state, int seconds) { shown = {state, seconds}; },
        [&levels](double level) { levels.append(level); });
    EXPECT_EQ(shown, std::make_pair(RecordingState::idle, 0));
    record(v, false, 3);
    EXPECT_EQ(_recording->durationSeconds(), 3);
    EXPECT_EQ(shown, std::make_pair(RecordingState::recording, 3));
    EXPECT_EQ(levels.size(), 30);
    EXPECT_DOUBLE_EQ(levels.last(), 0.5);

    v.toggleAudioRecordingPause();
    EXPECT_EQ(_recording->state(), RecordingState::paused);
    EXPECT_EQ(shown, std::make_pair(RecordingState::paused, 3));
    clock.advanceMs(5000);
    EXPECT_EQ(_recording->durationSeconds(), 3);
    EXPECT_EQ(levels.size(), 30);
    v.toggleAudioRecordingPause();
    clock.advanceMs(2000);
    EXPECT_EQ(_recording->durationSeconds(), 5);
    EXPECT_EQ(mic->pauses, 1);
    EXPECT_EQ(mic->resumes, 1);

    _state->userEdited(QStringLiteral("draft text"));
    const QString file = mic->lastPath;
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_TRUE(file.endsWith(QStringLiteral(".mp4")));
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("audio_message_")));
    v.cancelAudioRecording();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(v.isRecordingAudio());
    EXPECT_FALSE(v.showsRecordingBar());
    EXPECT_EQ(_recording->durationSeconds(), 0);
    EXPECT_EQ(_state->text(), QStringLiteral("draft text"));
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(ComposerVoiceTest, AStartWhileRecordingStartingOrTranscribingDoesNothingAndRefusalsAreWorded)
{
    ComposerVoice& v = voice();
    // Two presses before the recorder answered: one start.
    auto first = v.startAudioRecording(false);
    auto second = v.startAudioRecording(true);
    waitForTask(std::move(first));
    waitForTask(std::move(second));
    EXPECT_EQ(mic->starts, 1);
    EXPECT_FALSE(v.recordingDictates());
    waitForTask(v.startAudioRecording(true));
    EXPECT_EQ(mic->starts, 1);
    v.cancelAudioRecording();

    // While a recorded dictation is transcribed no recording starts.
    scriptTranscript(QStringLiteral("later"), 1000);
    record(v, true);
    auto send = v.stopAndSendAudioRecording();
    ASSERT_TRUE(pumpUntil([&v] { return v.isTranscribing(); }));
    waitForTask(v.startAudioRecording(false));
    EXPECT_EQ(mic->starts, 2);
    EXPECT_FALSE(v.isRecordingAudio());
    ASSERT_TRUE(pumpUntil([this] { return !backend->requestsTo(QStringLiteral("/api/v1/transcription/transcribe"), "POST").isEmpty(); }));
    clock.advanceMs(1000);
    waitForTask(std::move(send));
    EXPECT_FALSE(v.isTranscribing());

    mic->permission = false;
    waitForTask(v.startAudioRecording(false));
    mic->permission = true;
    mic->startWorks = false;
    waitForTask(v.startAudioRecording(false));
    mic->startWorks = true;
    mic->startThrows = true;
    waitForTask(v.startAudioRecording(true));
    // A refused microphone, a recorder that does not start and one that throws read alike, in this
    // computer's terms.
    const QString why = QStringLiteral(
        "Unable to start recording. Check that a microphone is connected and not muted in this computer's sound settings.");
    EXPECT_EQ(snacks.texts, (QStringList{why, why, why}));
    EXPECT_FALSE(v.isRecordingAudio());
    EXPECT_FALSE(v.startingRecording());
}

TEST_F(ComposerVoiceTest, AVoiceNoteIsShownAtOnceThenCompletedWithItsAddress)
{
    ComposerVoice& v = voice();
    _state->sends().setAudienceRouting(QStringLiteral("internal"), QStringList{QStringLiteral("u-2")});
    record(v, false, 7);
    const QString recorded = mic->lastPath;
    waitForTask(v.stopAndSendAudioRecording());

    ASSERT_EQ(sent.size(), 1);
    const SentNote& note = sent[0];
    EXPECT_EQ(note.content, voiceNoteContent());
    EXPECT_EQ(note.type, MessageType::audio);
    EXPECT_EQ(note.options.fileName, QFileInfo(recorded).fileName());
    EXPECT_EQ(note.options.fileSize, mic->bytes.size());
    EXPECT_EQ(note.options.audioDurationSeconds, 7);
    EXPECT_EQ(note.options.privateTo, QStringList{QStringLiteral("u-2")});
    EXPECT_EQ(note.options.audience, QStringLiteral("internal"));
    const QString pendingId = note.options.pendingId.value_or(QString());
    EXPECT_EQ(pendingId, QStringLiteral("att_%1").arg(clock.now().millis()));
    ASSERT_TRUE(note.options.localFilePath.has_value());
    EXPECT_TRUE(note.options.localFilePath->startsWith(_outbox->folder()));
    EXPECT_FALSE(v.isRecordingAudio());
    EXPECT_EQ(_recording->state(), RecordingState::idle);

    settleUploads();
    ASSERT_EQ(uploaded.size(), 1);
    EXPECT_EQ(uploaded[0].first, pendingId);
    EXPECT_FALSE(uploaded[0].second.isEmpty());
    ASSERT_TRUE(pumpUntil([&] { return outboxCopiesOf(pendingId).isEmpty(); }));
    EXPECT_TRUE(queuedUploads().isEmpty());
}

TEST_F(ComposerVoiceTest, ThreeFailedUploadsWaitFourThenEightHundredMsAndQueueOneAudioRow)
{
    ComposerVoice& v = voice();
    failUploadLinks();
    record(v, false, 2);
    waitForTask(v.stopAndSendAudioRecording());
    ASSERT_EQ(sent.size(), 1);
    const QString pendingId = *sent[0].options.pendingId;

    // The chat client tries each link twice; the waits are between attempts.
    // Time moves in 10 ms steps, and only while an attempt is over and no request
    // is out, so requests in flight take no fake time; each attempt's
    // second link request is noted at the time it came.
    const qint64 started = clock.now().millis();
    QList<qint64> attemptsAt;
    ASSERT_TRUE(pumpUntil([&] {
        if (uploadLinkRequests() >= 2 * (attemptsAt.size() + 1))
            attemptsAt.append(clock.now().millis() - started);
        if (attemptsAt.size() == 3)
            return true;
        drainEvents();
        if (uploadLinkRequests() == 2 * attemptsAt.size() && HttpTransport::requestsInFlight() == 0)
            clock.advanceMs(10);
        return false;
    }, 15000));
    EXPECT_GE(attemptsAt[1] - attemptsAt[0], 400);
    EXPECT_LT(attemptsAt[1] - attemptsAt[0], 500);
    EXPECT_GE(attemptsAt[2] - attemptsAt[1], 800);
    EXPECT_LT(attemptsAt[2] - attemptsAt[1], 900);
    settleUploads();

    EXPECT_TRUE(uploaded.isEmpty());
    const QList<Json> rows = queuedUploads();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("id", Json("")).get<QString>(), pendingId);
    EXPECT_EQ(rows[0].value("chat_id", Json("")).get<QString>(), roomId);
    EXPECT_EQ(rows[0].value("file_type", Json("")).get<QString>(), QStringLiteral("audio"));
    EXPECT_EQ(rows[0].value("message_content", Json("")).get<QString>(), voiceNoteContent());
    EXPECT_TRUE(rows[0].value("file_path", Json("")).get<QString>().startsWith(_outbox->folder()));
    EXPECT_EQ(drains, 1);
    EXPECT_EQ(outboxCopiesOf(pendingId).size(), 1);
}

TEST_F(ComposerVoiceTest, AnAccountSwitchDuringTheRetriesWritesNothing)
{
    ComposerVoice& v = voice();
    failUploadLinks();
    record(v, false, 1);
    waitForTask(v.stopAndSendAudioRecording());
    ASSERT_TRUE(pumpUntil([this] { return uploadLinkRequests() == 2; }));
    signedIn = QStringLiteral("someone-else");
    settleUploads();
    EXPECT_EQ(uploadLinkRequests(), 2);
    EXPECT_TRUE(uploaded.isEmpty());
    EXPECT_TRUE(queuedUploads().isEmpty());
    EXPECT_EQ(drains, 0);
}

TEST_F(ComposerVoiceTest, AMissingFileOrNoFileSendsNothing)
{
    ComposerVoice& v = voice();
    record(v, false, 1);
    QFile::remove(mic->lastPath);
    waitForTask(v.stopAndSendAudioRecording());
    EXPECT_EQ(snacks.texts, QStringList{QStringLiteral("Audio file not found. Please try recording again.")});
    EXPECT_FALSE(v.isRecordingAudio());

    mic->stopAnswers = false;
    record(v, false, 1);
    waitForTask(v.stopAndSendAudioRecording());
    EXPECT_EQ(snacks.texts.size(), 1);
    EXPECT_FALSE(v.isRecordingAudio());
    EXPECT_EQ(_recording->state(), RecordingState::idle);
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(ComposerVoiceTest, ARecordedDictationIsTranscribedIntoTheText)
{
    struct Case
    {
        QString typed;
        QString expected;
    };
    ComposerVoice& v = voice();
    for (const Case& c : {Case{QStringLiteral("hi"), QStringLiteral("hi hello there")},
                          Case{QStringLiteral("hi "), QStringLiteral("hi hello there")},
                          Case{QString(), QStringLiteral("hello there")}}) {
        scriptTranscript(QStringLiteral("[00:01] Alice: hello there"));
        _state->userEdited(c.typed);
        // No live dictation allowed: the key records.
        waitForTask(v.startDictation());
        ASSERT_TRUE(v.isRecordingAudio());
        EXPECT_TRUE(v.recordingDictates());
        const QString file = mic->lastPath;
        waitForTask(v.stopAndSendAudioRecording());
        EXPECT_EQ(_state->text(), c.expected);
        EXPECT_TRUE(_state->hasContent());
        EXPECT_FALSE(v.isTranscribing());
        const QList<devbackend::HttpRequest> posts =
            backend->requestsTo(QStringLiteral("/api/v1/transcription/transcribe"), "POST");
        ASSERT_FALSE(posts.isEmpty());
        EXPECT_TRUE(posts.last().body.contains(QFileInfo(file).fileName().toUtf8()));
        // The recording was only the means to the words: it does not stay in the temporary folder.
        EXPECT_FALSE(QFileInfo::exists(file));
    }
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(snacks.texts.isEmpty());
}

TEST_F(ComposerVoiceTest, EmptyOrFailedTranscriptionsAreWorded)
{
    ComposerVoice& v = voice();
    _state->userEdited(QStringLiteral("keep"));
    scriptTranscript(QStringLiteral("[00:01] Alice:\n[00:04.2] Bob:"));
    record(v, true);
    waitForTask(v.stopAndSendAudioRecording());
    backend->overrideRoute("POST", QStringLiteral("/api/v1/transcription/transcribe"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    record(v, true);
    const QString failedFile = mic->lastPath;
    waitForTask(v.stopAndSendAudioRecording());
    // A failed transcription deletes the recording too.
    EXPECT_FALSE(QFileInfo::exists(failedFile));
    EXPECT_EQ(snacks.texts, (QStringList{QStringLiteral("Nothing to transcribe — no clear speech in that."),
                                         QStringLiteral("Could not transcribe that recording.")}));
    EXPECT_EQ(_state->text(), QStringLiteral("keep"));
    EXPECT_FALSE(v.isTranscribing());
}

TEST_F(ComposerVoiceTest, AChatSwitchDuringTranscriptionPutsTheTranscriptInThatChatsDraft)
{
    const QString other = backend->createRoom(QStringLiteral("group"), QStringLiteral("Other"), QString(), alice.userId,
                                              {alice.userId});
    waitForTask(_db->drafts().saveDraft(roomId, QStringLiteral("stored words"), QStringLiteral("m-1"),
                                        std::nullopt, QStringLiteral("[]")));
    ComposerVoice& v = voice();
    scriptTranscript(QStringLiteral("[00:01] Alice: spoken"), 1000);
    _state->userEdited(QStringLiteral("typed here"));
    record(v, true);
    auto send = v.stopAndSendAudioRecording();
    ASSERT_TRUE(pumpUntil([this] { return !backend->requestsTo(QStringLiteral("/api/v1/transcription/transcribe"), "POST").isEmpty(); }));
    _state->selectedRoomChanged(roomId, other);
    ASSERT_TRUE(pumpUntil([this] { return _state->drafts().loadsRunning() == 0; }));
    _state->userEdited(QStringLiteral("other text"));
    clock.advanceMs(1000);
    waitForTask(std::move(send));

    EXPECT_EQ(snacks.texts, QStringList{QStringLiteral("Transcript saved to that chat's message box.")});
    EXPECT_EQ(_state->text(), QStringLiteral("other text"));
    const std::optional<ChatDraftStore::Draft> draft = waitForTask(_db->drafts().getDraft(roomId));
    ASSERT_TRUE(draft.has_value());
    // The composer's own save of the chat it left comes first; the transcript follows it.
    EXPECT_EQ(draft->draftText, QStringLiteral("typed here spoken"));
    EXPECT_FALSE(previews.isEmpty());
    EXPECT_EQ(previews.last(), (std::pair<QString, QString>{roomId, QStringLiteral("typed here spoken")}));
}

TEST_F(ComposerVoiceTest, CorrectedTranscriptsOfferAnUndoThatStopsWithTheComposer)
{
    ComposerVoice& v = voice(true);
    // No recogniser on this platform: the dictation key records even where live dictation is allowed.
    waitForTask(v.startDictation());
    EXPECT_TRUE(v.isRecordingAudio());
    EXPECT_FALSE(v.liveDictation().isOpen());
    v.cancelAudioRecording();

    backend->store().setMetaJson(QStringLiteral("dictation.transcript"), Json("[00:01] Alice: their going"));
    backend->store().setMetaJson(QStringLiteral("dictation.fixes"), Json{{"their going", "they're going"}});
    _state->userEdited(QStringLiteral("so"));
    record(v, true);
    waitForTask(v.stopAndSendAudioRecording());
    ASSERT_TRUE(pumpUntil([this] { return !undos.isEmpty(); }));
    EXPECT_EQ(_state->text(), QStringLiteral("so they're going"));
    const QList<devbackend::HttpRequest> corrections = backend->requestsTo(QStringLiteral("/api/v1/dictation/correct"), "POST");
    ASSERT_EQ(corrections.size(), 1);
    const Json body = parseJson(QByteArrayView(corrections[0].body)).value_or(Json());
    // The text before the dictation is context; the transcript is the one dictated run.
    ASSERT_EQ(body["runs"].size(), 2u);
    EXPECT_EQ(body["runs"][0]["source"], "context");
    EXPECT_EQ(body["runs"][1]["text"], " their going");
    EXPECT_EQ(body["runs"][1]["source"], "dictated");
    EXPECT_EQ(body["room_id"], roomId.toStdString());
    EXPECT_EQ(body["workspace_id"], "team-1");

    undos.last()();
    EXPECT_EQ(_state->text(), QStringLiteral("so their going"));

    // A second correction whose undo comes after the composer ended changes nothing.
    record(v, true);
    waitForTask(v.stopAndSendAudioRecording());
    ASSERT_TRUE(pumpUntil([this] { return undos.size() == 2; }));
    const QString corrected = _state->text();
    EXPECT_EQ(corrected, QStringLiteral("so their going they're going"));
    _state->end();
    undos.last()();
    EXPECT_EQ(_state->text(), corrected);
}

TEST_F(ComposerVoiceTest, ScreenRecordingGoesToTheOpenRoomAndRefusalsAreShown)
{
    QStringList startedFor;
    std::optional<QString> refusal = QStringLiteral("Screen recording isn't available during a call.");
    int focusReleases = 0;
    tweakVoiceDeps = [&](ComposerVoice::Deps& deps) {
        deps.startScreenRecording = [&startedFor, &refusal](QString room) -> QCoro::Task<std::optional<QString>> {
            startedFor.append(room);
            const std::optional<QString> answer = refusal;
            co_return answer;
        };
        deps.screenRecordingOffered = [] { return true; };
        deps.releaseFieldFocus = [&focusReleases] { ++focusReleases; };
    };
    ComposerVoice& v = voice();
    EXPECT_TRUE(v.screenRecordingOffered());
    waitForTask(v.startScreenRecording());
    EXPECT_EQ(startedFor, QStringList{roomId});
    EXPECT_EQ(focusReleases, 1);
    EXPECT_EQ(snacks.texts, QStringList{QStringLiteral("Screen recording isn't available during a call.")});

    // A cancelled start shows nothing.
    refusal.reset();
    waitForTask(v.startScreenRecording());
    EXPECT_EQ(startedFor.size(), 2);
    EXPECT_EQ(snacks.texts.size(), 1);

    // Without a room nothing starts.
    _state->selectedRoomChanged(roomId, std::nullopt);
    waitForTask(v.startScreenRecording());
    EXPECT_EQ(startedFor.size(), 2);
}

} // namespace
} // namespace tolvik::test
