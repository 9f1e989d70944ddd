#include "providers/chat/composer/live_dictation.h"

#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_speech.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik::test {
namespace {

// Holds a task's result once it ends, so the test can advance the fake clock meanwhile.
template<typename T>
struct Pending
{
    std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
};

template<typename T>
QCoro::Task<void> liveDictationTestKeep(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> into)
{
    *into = co_await std::move(task);
}

class LiveDictationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        recognizer = std::make_shared<FakeSpeechRecognizer>();
        make();
    }

    void make()
    {
        ControllerDictationTarget target;
        target.value = [this] { return field; };
        target.setValue = [this](DictationFieldValue value) {
            field = value;
            ++writes;
        };
        target.hasFocus = [this] { return focused; };
        target.onWrote = [this] { ++wrote; };
        LiveDictation::Hooks hooks;
        hooks.onCorrected = [this](std::function<void()> undo) { undos.append(undo); };
        hooks.onError = [this](QString message) { errors.append(message); };
        hooks.onCorrectedDismissed = [this] { ++dismissed; };
        LiveDictation::Corrector corrector = [this](QList<DictationRun> runs) -> QCoro::Task<QList<RunReplacement>> {
            sent.append(runs);
            return answerFor(runs);
        };
        auto engine = std::make_shared<DeviceLiveSpeechEngine>(recognizer, clock);
        dictation = std::make_unique<LiveDictation>(target, engine, corrector, hooks, clock);
    }

    QCoro::Task<QList<RunReplacement>> answerFor(QList<DictationRun> runs)
    {
        if (silentBackend) {
            const Completer<QList<RunReplacement>> never = backend;
            co_return co_await never.task();
        }
        QList<RunReplacement> out;
        for (const DictationRun& run : runs) {
            if (run.source == RunSource::dictated && fixes.contains(run.text))
                out.append({run.id, fixes.value(run.text)});
        }
        co_return out;
    }

    // The user types: the field changes, then the controller's listener runs.
    void type(const QString& text, qsizetype caret)
    {
        field = {text, caret, caret};
        dictation->observe();
    }

    bool startLive()
    {
        const bool started = waitForTask(dictation->start());
        return started && dictation->state() == DictationState::listening;
    }

    void settle() { pumpUntil([] { return false; }, 20); }

    FakeClock clock;
    std::shared_ptr<FakeSpeechRecognizer> recognizer;
    std::unique_ptr<LiveDictation> dictation;
    DictationFieldValue field;
    bool focused = true;
    int writes = 0;
    int wrote = 0;
    QList<std::function<void()>> undos;
    QStringList errors;
    int dismissed = 0;
    QList<QList<DictationRun>> sent;
    QHash<QString, QString> fixes;
    bool silentBackend = false;
    Completer<QList<RunReplacement>> backend;
};

TEST_F(LiveDictationTest, TypingBeforeTheDictatedWordsBetweenPartialsIsKept)
{
    field = {QStringLiteral("note"), 4, 4};
    ASSERT_TRUE(startLive());
    EXPECT_FALSE(waitForTask(dictation->start())) << "a second start while listening";
    recognizer->hear({QStringLiteral("hello")});
    EXPECT_EQ(field.text, QStringLiteral("note hello"));
    EXPECT_EQ(field.extent, 10);
    EXPECT_EQ(wrote, 1);

    type(QStringLiteral("My note hello"), 3);
    recognizer->hear({QStringLiteral("hello world")});
    EXPECT_EQ(field.text, QStringLiteral("My note hello world"));
    // The caret the user left stays where it was.
    EXPECT_EQ(field.extent, 3);
    EXPECT_EQ(dictation->state(), DictationState::listening);
}

TEST_F(LiveDictationTest, DoneAfterAPauseListensAgainAsANewSegment)
{
    ASSERT_TRUE(startLive());
    recognizer->status(QStringLiteral("listening"));
    recognizer->hear({QStringLiteral("first part")}, true, 0.8);
    recognizer->status(QStringLiteral("done"));
    EXPECT_EQ(recognizer->listens, 2);
    recognizer->hear({QStringLiteral("second")});
    EXPECT_EQ(field.text, QStringLiteral("first part second"));

    // "done" before the recogniser said it listens: nothing to resume.
    recognizer->status(QStringLiteral("done"));
    EXPECT_EQ(recognizer->listens, 2);
}

TEST_F(LiveDictationTest, FinishAgainstABackendThatNeverAnswersGivesUpAfterThreeSeconds)
{
    silentBackend = true;
    ASSERT_TRUE(startLive());
    recognizer->hear({QStringLiteral("send this")});
    Pending<bool> finished;
    spawn(liveDictationTestKeep(dictation->finish(), finished.result), "finish");
    clock.advanceMs(2000); // the recogniser's stop bound
    settle();
    EXPECT_EQ(recognizer->cancels, 1);
    EXPECT_EQ(dictation->state(), DictationState::correcting);
    clock.advanceMs(999);
    settle();
    EXPECT_FALSE(finished.result->has_value());
    clock.advanceMs(1);
    settle();
    ASSERT_TRUE(finished.result->has_value());
    EXPECT_TRUE(**finished.result);
    EXPECT_EQ(field.text, QStringLiteral("send this"));
    EXPECT_TRUE(undos.isEmpty());
    EXPECT_EQ(dictation->state(), DictationState::idle);
    EXPECT_FALSE(dictation->isOpen());
}

TEST_F(LiveDictationTest, ACorrectionIsOfferedForUndoAndCancelDuringTheNextOneWritesNothing)
{
    recognizer->answerStopWithFinal = true;
    fixes.insert(QStringLiteral("their here"), QStringLiteral("they're here"));
    ASSERT_TRUE(startLive());
    recognizer->hear({QStringLiteral("their here"), QStringLiteral("there here")});
    waitForTask(dictation->stop());
    EXPECT_EQ(field.text, QStringLiteral("they're here"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().first().alternatives, QStringList{QStringLiteral("there here")});
    ASSERT_EQ(undos.size(), 1);
    EXPECT_FALSE(dictation->isOpen());

    // The undo still works after the dictation ended.
    undos.first()();
    EXPECT_EQ(field.text, QStringLiteral("their here"));

    // A second dictation whose correction is cut short.
    undos.clear();
    fixes.insert(QStringLiteral("their here"), QStringLiteral("they're here"));
    ASSERT_TRUE(startLive());
    recognizer->hear({QStringLiteral("more")});
    silentBackend = true;
    spawn(dictation->stop(), "stop");
    settle();
    ASSERT_EQ(dictation->state(), DictationState::correcting);
    dictation->cancel();
    EXPECT_EQ(dictation->state(), DictationState::idle);
    const QString before = field.text;
    const int writesBefore = writes;
    backend.complete(QList<RunReplacement>{{sent.last().last().id, QStringLiteral("MORE")}});
    settle();
    EXPECT_EQ(field.text, before);
    EXPECT_EQ(writes, writesBefore);
    EXPECT_TRUE(undos.isEmpty());
}

TEST_F(LiveDictationTest, CancelWithdrawsAnOfferedUndo)
{
    recognizer->answerStopWithFinal = true;
    fixes.insert(QStringLiteral("teh"), QStringLiteral("the"));
    ASSERT_TRUE(startLive());
    recognizer->hear({QStringLiteral("teh")});
    waitForTask(dictation->stop());
    ASSERT_EQ(undos.size(), 1);
    dictation->cancel();
    EXPECT_EQ(dismissed, 1);
    dictation->cancel();
    EXPECT_EQ(dismissed, 1);
}

TEST_F(LiveDictationTest, AMissingMicrophoneIsReportedAndWhatWasHeardIsStillCorrected)
{
    fixes.insert(QStringLiteral("helo"), QStringLiteral("hello"));
    ASSERT_TRUE(startLive());
    recognizer->hear({QStringLiteral("helo")});
    recognizer->error(QStringLiteral("error_audio_error"));
    settle();
    EXPECT_EQ(errors, QStringList{QStringLiteral("No microphone was found.")});
    EXPECT_EQ(recognizer->cancels, 1);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(field.text, QStringLiteral("hello"));
    EXPECT_EQ(dictation->state(), DictationState::idle);
    // Results after the error are not written.
    recognizer->hear({QStringLiteral("late")});
    EXPECT_EQ(field.text, QStringLiteral("hello"));
}

TEST_F(LiveDictationTest, NoMatchAndTimeoutListenAgainWithoutAMessage)
{
    ASSERT_TRUE(startLive());
    recognizer->error(QStringLiteral("error_no_match"));
    recognizer->error(QStringLiteral("error_speech_timeout"));
    EXPECT_EQ(recognizer->listens, 3);
    EXPECT_TRUE(errors.isEmpty());
    // A restart that fails ends the dictation with the general message.
    recognizer->listenFails = true;
    recognizer->error(QStringLiteral("error_no_match"));
    settle();
    EXPECT_EQ(errors, QStringList{QStringLiteral("Live dictation stopped.")});
    EXPECT_FALSE(dictation->isOpen());
}

TEST_F(LiveDictationTest, ARecogniserThatCannotStartLeavesTheRecordedPath)
{
    recognizer->ready = false;
    EXPECT_FALSE(waitForTask(dictation->start()));
    EXPECT_FALSE(dictation->isOpen());
    recognizer->ready = true;
    recognizer->listenFails = true;
    EXPECT_FALSE(waitForTask(dictation->start()));
    EXPECT_EQ(dictation->state(), DictationState::idle);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(LiveDictationTest, ATranscriptGoesAtTheEndAndIsCorrected)
{
    silentBackend = true;
    field = {QStringLiteral("abc def"), 2, 2};
    EXPECT_TRUE(dictation->dictateText(QStringLiteral("recorded words")));
    EXPECT_EQ(field.text, QStringLiteral("abc def recorded words"));
    EXPECT_EQ(dictation->state(), DictationState::correcting);
    EXPECT_FALSE(dictation->dictateText(QStringLiteral("again")));
    ASSERT_EQ(sent.size(), 1);
    backend.complete(QList<RunReplacement>{{sent.first().last().id, QStringLiteral(" Recorded words.")}});
    settle();
    EXPECT_EQ(field.text, QStringLiteral("abc def Recorded words."));
    EXPECT_EQ(undos.size(), 1);
    EXPECT_FALSE(dictation->isOpen());
}

TEST(LiveSpeechErrors, EachCodeHasItsSentence)
{
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("error_permission"), QStringLiteral("Microphone or speech recognition is not allowed for Tolvik.")},
        {QStringLiteral("error_speech_recognizer_disabled"), QStringLiteral("Speech recognition is turned off on this device.")},
        {QStringLiteral("error_audio_error"), QStringLiteral("No microphone was found.")},
        {QStringLiteral("error_network_timeout"), QStringLiteral("Live dictation needs a connection on this device.")},
        {QStringLiteral("error_assets_not_installed"), QStringLiteral("Live dictation does not support this language on this device.")},
        {QStringLiteral("error_client"), QStringLiteral("Live dictation stopped.")},
    };
    for (const auto& [code, message] : cases)
        EXPECT_EQ(liveSpeechErrorMessage(code), message) << code.toStdString();
}

TEST(DictationTarget, ReadsTheCaretOnlyWithFocusAndMapsTheSelectionThroughEdits)
{
    DictationFieldValue field{QStringLiteral("hello world"), 2, 5};
    bool focused = true;
    int wrote = 0;
    ControllerDictationTarget target;
    target.value = [&] { return field; };
    target.setValue = [&](DictationFieldValue value) { field = value; };
    target.hasFocus = [&] { return focused; };
    target.onWrote = [&] { ++wrote; };
    EXPECT_EQ(target.read().first, 5);
    focused = false;
    EXPECT_EQ(target.read().first, 11);
    focused = true;
    field.extent = 40;
    EXPECT_EQ(target.read().first, 11);
    field.extent = 5;

    target.apply({});
    EXPECT_EQ(wrote, 0);
    target.apply({{11, 11, QStringLiteral("!")}, {0, 0, QStringLiteral(">> ")}});
    EXPECT_EQ(field.text, QStringLiteral(">> hello world!"));
    EXPECT_EQ(field.base, 5);
    EXPECT_EQ(field.extent, 8);
    EXPECT_EQ(wrote, 1);
}

} // namespace
} // namespace tolvik::test
