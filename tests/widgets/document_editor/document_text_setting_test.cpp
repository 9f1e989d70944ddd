#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "screens/settings/document_text_setting.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/settings/settings_text.h"
#include "widgets/display/retry_line.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tolvik {
namespace {

DocumentText textSettingDocument(const QString& content)
{
    DocumentText document;
    document.documentId = QStringLiteral("doc-1");
    document.title = QStringLiteral("Scout brief");
    document.content = content;
    return document;
}

DocumentTextSetting::Options textSettingOptions(DocumentText document)
{
    DocumentTextSetting::Options options;
    options.keyPrefix = QStringLiteral("configured-agent-brief");
    options.id = QStringLiteral("a1");
    options.document = std::move(document);
    options.limit = 10;
    options.conflictText = QStringLiteral("Someone changed this brief meanwhile.");
    options.fallbackTitle = QStringLiteral("The brief page");
    options.editable = true;
    return options;
}

TEST(DocumentTextSetting, SaveNeedsAChangeWithinTheLimitAndReportsARefusal)
{
    DocumentTextSetting::Options options = textSettingOptions(textSettingDocument(QStringLiteral("old")));
    QStringList sent;
    BriefSaveResult answer{std::nullopt, false, true};
    options.save = [&](QString text) -> QCoro::Task<BriefSaveResult> {
        sent.append(text);
        co_return answer;
    };
    DocumentTextSetting field(options);
    EXPECT_EQ(field.input()->objectName(), QStringLiteral("configured-agent-brief-a1"));
    EXPECT_EQ(field.saveButton()->objectName(), QStringLiteral("configured-agent-brief-save-a1"));
    EXPECT_NE(field.findChild<QWidget*>(QStringLiteral("configured-agent-brief-open-doc-1")), nullptr);
    EXPECT_FALSE(field.saveButton()->interactionEnabled()); // unchanged

    field.setText(QStringLiteral("eleven char"));
    EXPECT_EQ(field.counterText(), QStringLiteral("11/10"));
    EXPECT_TRUE(field.counterOver());
    EXPECT_FALSE(field.saveButton()->interactionEnabled());

    field.setText(QStringLiteral("new"));
    ASSERT_TRUE(field.saveButton()->interactionEnabled());
    test::waitForTask(field.submit());
    EXPECT_EQ(sent, QStringList{QStringLiteral("new")});
    EXPECT_EQ(field.noteText(), QStringLiteral("Someone changed this brief meanwhile."));
    EXPECT_EQ(field.text(), QStringLiteral("new")); // the user's text stays

    answer = BriefSaveResult{QStringLiteral("Couldn't save."), false, false};
    test::waitForTask(field.submit());
    EXPECT_EQ(field.noteText(), QStringLiteral("Couldn't save."));
}

TEST(DocumentTextSetting, StartsFromTheDraftAndTellsEveryEdit)
{
    DocumentTextSetting::Options options = textSettingOptions(textSettingDocument(QStringLiteral("saved")));
    options.draft = QStringLiteral("draft");
    QList<std::optional<QString>> drafts;
    options.onDraft = [&](const std::optional<QString>& text) { drafts.append(text); };
    DocumentTextSetting field(options);
    EXPECT_EQ(field.text(), QStringLiteral("draft"));
    field.setText(QStringLiteral("more"));
    field.setText(QStringLiteral("saved"));
    EXPECT_EQ(drafts, (QList<std::optional<QString>>{QStringLiteral("more"), std::nullopt}));

    // A new copy shows unless the owner hands the draft back, and becomes the baseline.
    field.setDocument(textSettingDocument(QStringLiteral("theirs")));
    EXPECT_EQ(field.text(), QStringLiteral("theirs"));
    field.setText(QStringLiteral("mine"));
    field.setDocument(textSettingDocument(QStringLiteral("again")), QStringLiteral("mine"));
    EXPECT_EQ(field.text(), QStringLiteral("mine"));
    drafts.clear();
    field.setText(QStringLiteral("again"));
    EXPECT_EQ(drafts, (QList<std::optional<QString>>{std::nullopt})) << "typing the new baseline clears the draft";
}

TEST(DocumentTextSetting, ACopyArrivingWhileEditedMovesTheBaselineButKeepsTheText)
{
    DocumentTextSetting field(textSettingOptions(textSettingDocument(QStringLiteral("old"))));
    field.setText(QStringLiteral("typed"));
    field.setDocument(textSettingDocument(QStringLiteral("theirs")));
    EXPECT_EQ(field.text(), QStringLiteral("typed"));
    EXPECT_TRUE(field.saveButton()->interactionEnabled());
    // Save is measured against the new baseline, not the first copy.
    field.setText(QStringLiteral("theirs"));
    EXPECT_FALSE(field.saveButton()->interactionEnabled());
    field.setText(QStringLiteral("old"));
    EXPECT_TRUE(field.saveButton()->interactionEnabled());

    // Unedited, the input follows the copy.
    DocumentTextSetting idle(textSettingOptions(textSettingDocument(QStringLiteral("old"))));
    idle.setDocument(textSettingDocument(QStringLiteral("new")));
    EXPECT_EQ(idle.text(), QStringLiteral("new"));
}

TEST(DocumentTextSetting, OverTheMaximumTheCounterTurnsDangerAndSaveIsOff)
{
    DocumentTextSetting::Options options = textSettingOptions(textSettingDocument(QStringLiteral("x")));
    options.limit = 2000;
    DocumentTextSetting field(options);
    field.setText(QString(2001, QLatin1Char('a')));
    EXPECT_EQ(field.counterText(), QStringLiteral("2001/2000"));
    auto* counter = field.findChild<SettingsText*>(QStringLiteral("configured-agent-brief-count-a1"));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->textColor(), currentTokens().color(ColorRole::Error));
    EXPECT_FALSE(field.saveButton()->interactionEnabled());
    field.setText(QString(2000, QLatin1Char('a')));
    EXPECT_NE(counter->textColor(), currentTokens().color(ColorRole::Error));
    EXPECT_TRUE(field.saveButton()->interactionEnabled());
}

TEST(DocumentTextSetting, TheDocumentLineSaysTrashedOrUnreadableAndOpensThePage)
{
    struct Case
    {
        const char* name;
        DocumentText document;
        bool input;
        QString line;
        bool open;
        bool inputEnabled;
    };
    DocumentText trashed = textSettingDocument(QStringLiteral("kept"));
    trashed.trashed = true;
    DocumentText unreadable = textSettingDocument(QString());
    unreadable.content.reset();
    DocumentText untitled = textSettingDocument(QStringLiteral("x"));
    untitled.title.reset();
    const QList<Case> cases{
        {"readable", textSettingDocument(QStringLiteral("x")), true, "Scout brief", true, true},
        {"untitled", untitled, true, "The brief page", true, true},
        {"trashed", trashed, true, "Scout brief is in the trash. Saving starts a new page.", false, true},
        {"unreadable", unreadable, false, "Scout brief can't be opened with your access.", true, false},
        {"no document yet", DocumentText{}, true, QString(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentTextSetting field(textSettingOptions(c.document));
        EXPECT_EQ(field.input() != nullptr, c.input);
        EXPECT_EQ(field.documentLineText(), c.line);
        EXPECT_EQ(field.openButton() != nullptr, c.open);
        if (field.input())
            EXPECT_EQ(field.input()->editor()->isEnabled(), c.inputEnabled);
    }

    DocumentTextSetting field(textSettingOptions(textSettingDocument(QStringLiteral("x"))));
    QSignalSpy open(&field, &DocumentTextSetting::openRequested);
    field.openButton()->activate();
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0][0].toString(), QStringLiteral("doc-1"));

    // A trashed document still saves.
    DocumentTextSetting::Options options = textSettingOptions(trashed);
    int saves = 0;
    options.save = [&](QString) -> QCoro::Task<BriefSaveResult> {
        ++saves;
        co_return BriefSaveResult{std::nullopt, true, false};
    };
    DocumentTextSetting inTrash(options);
    inTrash.setText(QStringLiteral("fresh"));
    ASSERT_TRUE(inTrash.saveButton()->interactionEnabled());
    test::waitForTask(inTrash.submit());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(inTrash.noteText(), QString());
    EXPECT_EQ(inTrash.text(), QStringLiteral("kept")) << "back to the baseline until the next copy";
}

TEST(DocumentTextSetting, AFailedLoadWithoutADocumentOffersOnlyARetry)
{
    DocumentTextSetting::Options options = textSettingOptions(DocumentText{});
    options.loadError = QStringLiteral("Couldn't load the instructions.");
    int retries = 0;
    options.retry = [&] { ++retries; };
    DocumentTextSetting field(options);
    EXPECT_EQ(field.input(), nullptr);
    auto* line = field.findChild<RetryLine*>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->message(), QStringLiteral("Couldn't load the instructions."));
    line->retryButton()->activate();
    EXPECT_EQ(retries, 1);
}

TEST(DocumentTextSetting, NoInputWhenTheTextCannotBeReadAndNoSaveWhenReadOnly)
{
    DocumentText unreadable = textSettingDocument(QString());
    unreadable.content.reset();
    DocumentTextSetting hidden(textSettingOptions(unreadable));
    EXPECT_EQ(hidden.input(), nullptr);

    DocumentTextSetting::Options readOnly = textSettingOptions(textSettingDocument(QStringLiteral("x")));
    readOnly.editable = false;
    DocumentTextSetting shown(readOnly);
    ASSERT_NE(shown.input(), nullptr);
    EXPECT_EQ(shown.saveButton(), nullptr);
    EXPECT_FALSE(shown.input()->isEditable());
}

} // namespace
} // namespace tolvik
