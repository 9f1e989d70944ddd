#include "screens/meetings/speaker_learned_word.h"

#include "providers/state/state_container.h"
#include "providers/teams/transcript_words_notifier.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"

#include <QPushButton>
#include <QTest>

#include <stdexcept>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// A window whose transcript words belong to whoever `user` names; removals are recorded and
// refused while `refuse` is set.
struct LearnedWordRig
{
    LearnedWordRig()
    {
        std::vector<ProviderOverride> overrides;
        overrides.push_back(transcriptWordsProvider.overrideWith([this](StateContainer&, const QString& team) {
            TranscriptWordsNotifier::Ops ops;
            ops.get = [](QString) -> QCoro::Task<TranscriptWords> { co_return TranscriptWords{}; };
            const QString owner = user;
            ops.remove = [this, owner](QString teamId, QString word) -> QCoro::Task<void> {
                removed << owner + u'/' + teamId + u'/' + word;
                if (refuse)
                    throw std::runtime_error("The server said no.");
                co_return;
            };
            return std::make_unique<TranscriptWordsNotifier>(user, team, std::move(ops), nullptr);
        }));
        scope = std::make_unique<StateContainer>(root, std::move(overrides));
    }

    void pressUndo()
    {
        QWidget* bar = snacks.snacks->currentBar();
        ASSERT_NE(bar, nullptr);
        auto* undo = bar->findChild<QPushButton*>(QStringLiteral("snackBarAction"));
        ASSERT_NE(undo, nullptr);
        EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
        QTest::mouseClick(undo, Qt::LeftButton);
    }

    QString user = QStringLiteral("u1");
    bool refuse = false;
    QStringList removed;
    test::SnackWindow snacks;
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
};

const LearnedTranscriptWord kLearned{QStringLiteral("t1"), QStringLiteral("Wendo")};

TEST(TellLearnedWord, UndoRemovesTheWordForTheAccountThatRenamed)
{
    LearnedWordRig rig;
    tellWhenLearned(rig.snacks.snacks.get(), *rig.scope,
                    []() -> QCoro::Task<std::optional<LearnedTranscriptWord>> { co_return kLearned; }());
    ASSERT_TRUE(test::pumpUntil([&] { return rig.snacks.snacks->isShowing(); }, 3000));
    EXPECT_EQ(rig.snacks.snacks->currentText(), QStringLiteral("Added Wendo to transcript words"));
    rig.pressUndo();
    ASSERT_TRUE(test::pumpUntil([&] { return !rig.removed.isEmpty(); }, 3000));
    EXPECT_EQ(rig.removed, QStringList{QStringLiteral("u1/t1/Wendo")});
}

TEST(TellLearnedWord, UndoDoesNothingOnceAnotherAccountIsSignedIn)
{
    LearnedWordRig rig;
    tellLearnedWord(rig.snacks.snacks.get(), *rig.scope, kLearned);
    ASSERT_TRUE(rig.snacks.snacks->isShowing());

    // Signing in as another user makes the workspace's words holder anew.
    rig.user = QStringLiteral("u2");
    rig.scope->invalidate(transcriptWordsProvider(QStringLiteral("t1")));
    EXPECT_EQ(rig.scope->read(transcriptWordsProvider(QStringLiteral("t1"))).userId(), QStringLiteral("u2"));
    rig.pressUndo();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(rig.removed.isEmpty()) << rig.removed.join(u',').toStdString();
}

TEST(TellLearnedWord, RefusedUndoSaysWhyAndNoAnswerOrNoHostTellsNothing)
{
    LearnedWordRig rig;
    rig.refuse = true;
    tellLearnedWord(rig.snacks.snacks.get(), *rig.scope, kLearned);
    rig.pressUndo();
    EXPECT_TRUE(test::pumpUntil(
        [&] { return rig.snacks.snacks->currentText().startsWith(QStringLiteral("Couldn't remove Wendo. ")); }, 3000))
        << rig.snacks.snacks->currentText().toStdString();

    LearnedWordRig quiet;
    EXPECT_EQ(tellLearnedWord(nullptr, *quiet.scope, kLearned), 0u);
    tellWhenLearned(quiet.snacks.snacks.get(), *quiet.scope,
                    []() -> QCoro::Task<std::optional<LearnedTranscriptWord>> { co_return std::nullopt; }());
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(quiet.snacks.snacks->isShowing());
}

} // namespace
} // namespace tolvik
