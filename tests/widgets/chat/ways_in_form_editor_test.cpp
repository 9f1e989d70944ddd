#include "widgets/chat/ways_in/form_source_editor.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

// An editor over a recording save action; `saveAnswer` is what the holder answers.
class FormEditorTest : public ::testing::Test
{
protected:
    std::unique_ptr<FormSourceEditor> editorFor(const SourceFormSettings& form)
    {
        FormSaveAction save = [this](SourceFormSettings cleaned) -> QCoro::Task<bool> {
            saved.append(cleaned);
            co_return saveAnswer;
        };
        FormErrorReader reader = [this] { return holderError; };
        auto editor = std::make_unique<FormSourceEditor>(form, save, reader, nullptr);
        editor->resize(420, 600);
        return editor;
    }

    template <typename T>
    static T* named(QWidget& root, const char* name)
    {
        return dynamic_cast<T*>(root.findChild<QWidget*>(QString::fromLatin1(name)));
    }
    template <typename T>
    static QList<T*> allNamed(QWidget& root, const char* name)
    {
        QList<T*> out;
        for (QWidget* widget : root.findChildren<QWidget*>(QString::fromLatin1(name)))
            if (auto* typed = dynamic_cast<T*>(widget))
                out.append(typed);
        return out;
    }
    static bool saveEnabled(FormSourceEditor& editor) { return editor.saveButton()->interactionEnabled(); }
    static bool noteShown(FormSourceEditor& editor)
    {
        return !named<QWidget>(editor, "formSourceEditorInvalidNote")->isHidden();
    }

    QList<SourceFormSettings> saved;
    bool saveAnswer = true;
    std::optional<QString> holderError;
};


TEST_F(FormEditorTest, ABlankTitleOrTooManyFieldsCannotBeSaved)
{
    auto editor = editorFor(defaultFormSettings(QStringLiteral("Sales form")));
    EXPECT_TRUE(saveEnabled(*editor));
    EXPECT_FALSE(noteShown(*editor));

    named<AppInput>(*editor, "formSourceEditorTitle")->setText(QStringLiteral("   "));
    EXPECT_FALSE(saveEnabled(*editor));
    EXPECT_TRUE(noteShown(*editor));
    test::waitForTask(editor->save());
    EXPECT_TRUE(saved.isEmpty());

    SourceFormSettings many = defaultFormSettings(QStringLiteral("Big"));
    many.fields.clear();
    for (int i = 0; i < 31; ++i)
        many.fields.append({QString(), QStringLiteral("Q%1").arg(i), SourceFieldType::text, false});
    auto big = editorFor(many);
    EXPECT_FALSE(saveEnabled(*big)) << "31 complete fields";
    big->removeField(30);
    EXPECT_TRUE(saveEnabled(*big)) << "30 are fine";
}

TEST_F(FormEditorTest, RemoveButtonsFollowTheFieldCountAndLabels)
{
    SourceFormSettings one = defaultFormSettings(QStringLiteral("One"));
    one.fields = {one.fields.first()};
    auto editor = editorFor(one);
    QList<QWidget*> removes = allNamed<QWidget>(*editor, "formSourceEditorRemoveField");
    ASSERT_EQ(removes.size(), 1);
    EXPECT_FALSE(dynamic_cast<AppInteraction*>(removes[0])->interactionEnabled());
    EXPECT_EQ(removes[0]->accessibleName(), QStringLiteral("Remove Name"));

    editor->addField();
    removes = allNamed<QWidget>(*editor, "formSourceEditorRemoveField");
    ASSERT_EQ(removes.size(), 2);
    EXPECT_TRUE(dynamic_cast<AppInteraction*>(removes[0])->interactionEnabled());
    EXPECT_TRUE(dynamic_cast<AppInteraction*>(removes[1])->interactionEnabled());
    EXPECT_EQ(removes[1]->accessibleName(), QStringLiteral("Remove field 2"));
    EXPECT_TRUE(noteShown(*editor)) << "the new field has no label yet";

    allNamed<AppInput>(*editor, "formSourceEditorFieldLabel")[1]->setText(QStringLiteral("Name"));
    EXPECT_EQ(allNamed<QWidget>(*editor, "formSourceEditorRemoveField")[1]->accessibleName(), QStringLiteral("Remove Name"));
    test::waitForTask(editor->save());
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].fields[0].key, QStringLiteral("name"));
    EXPECT_EQ(saved[0].fields[1].key, QStringLiteral("name_2"));
}

TEST_F(FormEditorTest, SavingSendsKeysMadeFromTheLabels)
{
    auto editor = editorFor(defaultFormSettings(QStringLiteral("Sales form")));
    allNamed<AppInput>(*editor, "formSourceEditorFieldLabel")[1]->setText(QStringLiteral("Work email"));
    test::waitForTask(editor->save());
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].fields[1].key, QStringLiteral("work_email"));
    EXPECT_EQ(saved[0].fields[1].type, SourceFieldType::email);
    EXPECT_EQ(saved[0].refs, QStringList{QStringLiteral("email:{body.work_email}")});
}

TEST_F(FormEditorTest, ARefusedSaveKeepsTheEditorWithTheHoldersSentence)
{
    auto editor = editorFor(defaultFormSettings(QStringLiteral("Sales form")));
    saveAnswer = false;
    holderError = QStringLiteral("Only room admins can edit this form.");
    test::waitForTask(editor->save());
    auto* error = named<ThemedLabel>(*editor, "formSourceEditorError");
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(error->text(), QStringLiteral("Only room admins can edit this form."));
    EXPECT_FALSE(editor->isSaving());
    EXPECT_TRUE(saveEnabled(*editor));

    holderError.reset();
    test::waitForTask(editor->save());
    EXPECT_EQ(error->text(), QStringLiteral("Couldn't save the form."));
}

TEST_F(FormEditorTest, ClosingThePanelWhileASaveRunsLeavesTheSaveToTheHolder)
{
    test::SnackWindow window;
    Completer<bool> answer;
    bool saveEnded = false;
    FormSaveAction save = [answer, &saveEnded](SourceFormSettings) -> QCoro::Task<bool> {
        Completer<bool> pending = answer;
        bool* ended = &saveEnded;
        const bool result = co_await pending.task();
        *ended = true;
        co_return result;
    };
    PanelRoute* route = openAdaptivePanel(&window.window, [save](PanelRoute& r) {
        return buildFormSourceEditorPanel(r, [] { return std::optional<QString>(); },
                                          defaultFormSettings(QStringLiteral("Sales form")), save);
    });
    QPointer<FormSourceEditor> editor =
        dynamic_cast<FormSourceEditor*>(route->findChild<QWidget*>(QStringLiteral("formSourceEditor")));
    ASSERT_TRUE(editor);
    Q_EMIT editor->saveButton()->tapped();
    EXPECT_TRUE(editor->isSaving());
    EXPECT_FALSE(editor->cancelButton()->interactionEnabled());

    route->dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(editor) << "the panel and its editor are gone";
    answer.complete(true);
    ASSERT_TRUE(test::pumpUntil([&] { return saveEnded; }));
    test::drainEvents();
}

} // namespace

} // namespace tolvik
