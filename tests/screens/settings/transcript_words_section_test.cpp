#include "screens/settings/transcript_words_section.h"

#include "providers/state/state_container.h"
#include "providers/teams/transcript_words_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "services/backend/backend_api_exception.h"
#include "utils/async/completer.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>

#include <deque>
#include <memory>

namespace tolvik {
namespace {

// The section over a workspace whose adds wait until the test answers them.
struct WordsSectionRig
{
    explicit WordsSectionRig(std::optional<QString> workspace = QStringLiteral("t1"))
    {
        std::vector<ProviderOverride> overrides;
        overrides.push_back(activeWorkspaceTeamIdProvider.overrideWithValue(workspace));
        overrides.push_back(transcriptWordsProvider.overrideWith([this](StateContainer&, const QString& id) {
            TranscriptWordsNotifier::Ops ops;
            ops.get = [this](QString) -> QCoro::Task<TranscriptWords> {
                co_return TranscriptWords{server, {QStringLiteral("Wendo")}, 80};
            };
            ops.add = [this](QString, QString word) -> QCoro::Task<QString> {
                sent << word;
                adds.emplace_back();
                Completer<QString> add = adds.back();
                co_return co_await add.task();
            };
            ops.remove = [](QString, QString) -> QCoro::Task<void> { co_return; };
            return std::make_unique<TranscriptWordsNotifier>(QString(), id, std::move(ops), nullptr);
        }));
        scope = std::make_unique<StateContainer>(root, std::move(overrides));
        section = std::make_unique<TranscriptWordsSection>(*scope);
        section->resize(640, 600);
        section->show();
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    QStringList rowTexts() const
    {
        QStringList texts;
        for (auto* row : section->findChildren<TranscriptWordRow*>())
            texts << row->removeButton()->accessibleName();
        return texts;
    }
    TranscriptWordRow* rowOf(const QString& word) const
    {
        for (auto* row : section->findChildren<TranscriptWordRow*>()) {
            if (row->removeButton()->accessibleName() == QStringLiteral("Remove ") + word)
                return row;
        }
        return nullptr;
    }

    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    std::unique_ptr<TranscriptWordsSection> section;
    QStringList server{QStringLiteral("Acme")};
    QStringList sent;
    std::deque<Completer<QString>> adds;
};

TEST(TranscriptWordsSection, SubmittingSendsTheNormalisedWordWhichShowsBusyUntilAnswered)
{
    WordsSectionRig rig;
    TranscriptWordsEditor* editor = rig.section->editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->input(), nullptr);
    EXPECT_FALSE(editor->addButton()->isEnabled()) << "nothing typed";
    editor->input()->setText(QStringLiteral("  Acme   Corp "));
    rig.settle();
    EXPECT_TRUE(editor->addButton()->isEnabled());
    editor->submit();
    rig.settle();
    EXPECT_EQ(rig.sent, QStringList{QStringLiteral("Acme Corp")});
    EXPECT_TRUE(editor->input()->text().isEmpty());
    TranscriptWordRow* pending = rig.rowOf(QStringLiteral("Acme Corp"));
    ASSERT_NE(pending, nullptr) << "listed while it is added";
    EXPECT_FALSE(pending->removeButton()->isEnabled());
    ASSERT_NE(rig.rowOf(QStringLiteral("Acme")), nullptr);
    EXPECT_TRUE(rig.rowOf(QStringLiteral("Acme"))->removeButton()->isEnabled());

    Completer<QString> add = rig.adds.front();
    rig.adds.pop_front();
    rig.server << QStringLiteral("ACME Corp");
    add.complete(QStringLiteral("ACME Corp"));
    rig.settle();
    ASSERT_NE(rig.rowOf(QStringLiteral("ACME Corp")), nullptr) << "the stored spelling";
    EXPECT_TRUE(rig.rowOf(QStringLiteral("ACME Corp"))->removeButton()->isEnabled());
}

TEST(TranscriptWordsSection, ARefusedWordComesBackToTheInputWithTheMessageAbove)
{
    WordsSectionRig rig;
    TranscriptWordsEditor* editor = rig.section->editor();
    editor->input()->setText(QStringLiteral("Zed"));
    editor->submit();
    rig.settle();
    Completer<QString> add = rig.adds.front();
    rig.adds.pop_front();
    add.fail(std::make_exception_ptr(BackendApiException(422, QStringLiteral("full"), QStringLiteral("The list is full."))));
    rig.settle();
    EXPECT_EQ(editor->input()->text(), QStringLiteral("Zed"));
    EXPECT_EQ(rig.rowOf(QStringLiteral("Zed")), nullptr);
    auto* note = rig.section->findChild<SettingsFailureNote*>(QStringLiteral("transcript-words-add-error"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->note()->text().contains(QStringLiteral("The list is full.")));
}

TEST(TranscriptWordsSection, WithoutAnActiveWorkspaceItSaysTheSettingsWillAppear)
{
    WordsSectionRig rig(std::nullopt);
    EXPECT_EQ(rig.section->editor(), nullptr);
    EXPECT_NE(rig.section->findChild<QWidget*>(QStringLiteral("transcript-words-no-workspace")), nullptr);
}

} // namespace
} // namespace tolvik
