#include "screens/meetings/call_transcript_view.h"

#include "providers/calls/call_speaker_rename.h"
#include "providers/meetings/call_speakers_providers.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_api_exception.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "widgets/common/keyed_list.h"
#include "widgets/meetings/live_transcript_view.h"
#include "widgets/meetings/speaker_pill.h"
#include "widgets/meetings/speaker_rename_failures.h"
#include "widgets/panels/clipboard_text.h"
#include "widgets/panels/copy_controls.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"

#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const CallSpeakersKey kFinishedCall{QStringLiteral("doc-t"), QStringLiteral("pk1")};

// A finished call over a transcript read (or found missing) the way the test says, with a rename
// sender that refuses "Bob" as taken.
struct CallTranscriptRig
{
    explicit CallTranscriptRig(std::optional<QString> content, bool missing = false)
    {
        auto sender = std::make_shared<const CallSpeakerRenameSender>(
            [this](QString, CallBackendClient::SpeakerRename rename) -> QCoro::Task<std::optional<LearnedTranscriptWord>> {
                sent << rename.speaker.value_or(QString()) + u'>' + rename.name + (rename.merge ? "+merge" : "");
                if (rename.name == QStringLiteral("Bob") && !rename.merge)
                    throw BackendApiException(409, QStringLiteral("name_taken"), QStringLiteral("taken"));
                co_return std::nullopt;
            });
        state = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      callSpeakerRenameSenderProvider.overrideWith([sender](StateContainer&) {
                          return std::make_unique<CallSpeakerRenameSenderHolder>(sender);
                      }),
                      callSpeakersProvider.overrideWith(
                          [this, sender, content, missing](StateContainer&, const CallSpeakersKey& key) {
                              auto speakers = std::make_unique<CallSpeakersNotifier>(key.sessionPk, false, sender,
                                                                                     [this] { ++reads; });
                              if (missing) {
                                  speakers->documentMissing(QStringLiteral("gone"));
                              } else if (content) {
                                  CallTranscriptRead read;
                                  read.isLoading = false;
                                  read.value = content;
                                  speakers->transcriptRead(read);
                              }
                              return speakers;
                          }),
                  });
    }

    StateContainer root;
    std::unique_ptr<StateContainer> state;
    QStringList sent;
    int reads = 0;
};

CallSpeakersSource finishedSource()
{
    CallSpeakersSource source;
    source.key = kFinishedCall;
    source.guesses.insert(QStringLiteral("Speaker B"), QStringLiteral("Ada"));
    return source;
}

void settleTranscript()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(CallTranscriptViewTest, TurnsWithPillsTheBannerAndTheCopyText)
{
    CallTranscriptRig rig(QStringLiteral("Speaker A: hello\n\nSpeaker B: hi there\n\nno label here\n\nSpeaker C: bye"));
    CallTranscriptView view(*rig.state, finishedSource(), std::nullopt, std::nullopt);
    view.resize(420, 600);
    view.show();
    settleTranscript();
    ASSERT_EQ(view.list()->count(), 4);
    EXPECT_TRUE(view.banner()->isVisibleTo(&view));
    EXPECT_EQ(view.banner()->text(), QStringLiteral("3 voices aren't named yet. Tap a name to set it."));
    // The guess shows with "?"; a turn without speaker has no pill and copies only its text.
    ASSERT_NE(view.rowAt(1), nullptr);
    EXPECT_EQ(view.rowAt(1)->pill()->shown(), (SpeakerShown{QStringLiteral("Ada?"), SpeakerPillTone::guess}));
    EXPECT_FALSE(view.rowAt(2)->pill()->isVisibleTo(view.rowAt(2)));
    EXPECT_EQ(view.rowAt(2)->labelText(), QString());
    EXPECT_EQ(view.copyText(),
              QStringLiteral("Speaker A\nhello\n\nSpeaker B\nhi there\n\nno label here\n\nSpeaker C\nbye"));

    // "Copy" puts exactly that text on the clipboard.
    QString copied;
    setClipboardWriter([&](const QString& text) {
        copied = text;
        return true;
    });
    view.copyButton()->copy();
    setClipboardWriter({});
    EXPECT_EQ(copied, view.copyText());
}

TEST(CallTranscriptViewTest, OneUnnamedVoiceAndATakenNameOffersMerge)
{
    CallTranscriptRig rig(QStringLiteral("Speaker A: hello\n\nCarla: hi"));
    test::SnackWindow window;
    auto* view = new CallTranscriptView(*rig.state, finishedSource(), std::nullopt, std::nullopt, &window.window);
    view->resize(420, 500);
    view->show();
    settleTranscript();
    EXPECT_EQ(view->banner()->text(), QStringLiteral("1 voice isn't named yet. Tap a name to set it."));
    EXPECT_FALSE(view->failures()->isVisibleTo(view));

    CallSpeakersNotifier& speakers = rig.state->read(callSpeakersProvider(kFinishedCall));
    auto renaming = speakers.rename(QStringLiteral("Speaker A"), QStringLiteral("Bob"), std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return !view->failures()->failures().isEmpty(); }, 3000));
    const SpeakerRenameFailure failure = view->failures()->failures().at(0);
    EXPECT_EQ(failure.text, QStringLiteral("Speaker A: Another voice is already named Bob."));
    EXPECT_TRUE(failure.canMerge);
    // The failed rename gives the old label back to the pill.
    EXPECT_EQ(view->rowAt(0)->pill()->shown().text, QStringLiteral("Speaker A"));
    auto* merge = view->findChild<AppButton*>(QStringLiteral("merge-speaker-Speaker A"));
    ASSERT_NE(merge, nullptr);
    merge->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return rig.sent.size() == 2; }, 3000));
    EXPECT_EQ(rig.sent.at(1), QStringLiteral("Speaker A>Bob+merge"));
    ASSERT_TRUE(test::pumpUntil([&] { return view->failures()->failures().isEmpty(); }, 3000));
}

TEST(CallTranscriptViewTest, WithoutTurnsTheStateOfTheRead)
{
    {
        CallTranscriptRig rig(std::nullopt, true);
        CallTranscriptView view(*rig.state, finishedSource(), std::nullopt, std::nullopt);
        ASSERT_NE(view.emptyState(), nullptr);
        EXPECT_EQ(view.emptyState()->titleLabel()->text(), QStringLiteral("Can't open this transcript"));
        EXPECT_EQ(view.emptyState()->messageLabel()->text(), QStringLiteral("You may not have access to it."));
    }
    {
        CallTranscriptRig rig(QStringLiteral(""));
        CallTranscriptView view(*rig.state, finishedSource(), std::nullopt, std::nullopt);
        ASSERT_NE(view.emptyState(), nullptr);
        EXPECT_EQ(view.emptyState()->titleLabel()->text(), QStringLiteral("This transcript is empty"));
    }
    {
        CallTranscriptRig rig(std::nullopt);
        CallTranscriptView view(*rig.state, finishedSource(), std::nullopt, std::nullopt);
        EXPECT_TRUE(view.showsSpinner());
        // A read that failed offers another.
        CallTranscriptRead failed;
        failed.isLoading = false;
        failed.error = QStringLiteral("offline");
        rig.state->read(callSpeakersProvider(kFinishedCall)).transcriptRead(failed);
        ASSERT_NE(view.emptyState(), nullptr);
        EXPECT_EQ(view.emptyState()->titleLabel()->text(), QStringLiteral("Can't load the transcript"));
        auto* again = view.findChild<AppButton*>(QStringLiteral("transcript-try-again"));
        ASSERT_NE(again, nullptr);
        again->activate();
        EXPECT_EQ(rig.reads, 1);
    }
}

} // namespace
} // namespace tolvik
