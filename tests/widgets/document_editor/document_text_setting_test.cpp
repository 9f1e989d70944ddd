#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "screens/settings/document_text_setting.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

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

    // A new copy replaces the text only while nothing is unsaved.
    field.setDocument(textSettingDocument(QStringLiteral("theirs")));
    EXPECT_EQ(field.text(), QStringLiteral("theirs"));
    field.setText(QStringLiteral("mine"));
    field.setDocument(textSettingDocument(QStringLiteral("again")));
    EXPECT_EQ(field.text(), QStringLiteral("mine"));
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
