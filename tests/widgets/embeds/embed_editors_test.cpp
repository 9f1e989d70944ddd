#include "widgets/embeds/embed_look_editor.h"
#include "widgets/embeds/embed_people_list.h"
#include "widgets/embeds/embed_room_table_editor.h"

#include "support/pump_until.h"
#include "widgets/common/keyed_list.h"
#include "widgets/embeds/embed_card.h"
#include "widgets/embeds/embed_text_field.h"
#include "widgets/pickers/app_picker_field.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>

namespace tolvik {

namespace {

Embed lookEmbed()
{
    Embed embed;
    embed.id = QStringLiteral("e1");
    embed.teamId = QStringLiteral("acme");
    embed.name = QStringLiteral("Help");
    return embed;
}

// Every change set the editor asked to save, as JSON.
struct Saves
{
    explicit Saves(EmbedLookEditor& editor)
    {
        QObject::connect(&editor, &EmbedLookEditor::saveRequested, &editor,
                         [this](const EmbedChanges& changes) { seen.append(changes.values()); });
    }
    QList<Json> seen;
};

} // namespace

TEST(EmbedLookEditor, AnAccentIsSavedNormalisedAndMalformedTextGoesBackOnLeaving)
{
    struct Case
    {
        const char* typed;
        std::optional<const char*> saved; // what is sent; none: nothing
        bool marked;
        const char* shownAfter;
    };
    const Case cases[] = {
        {"3355FF", "#3355ff", false, "3355FF"},
        {" #3355Ff ", "#3355ff", false, " #3355Ff "},
        {"#35F", std::nullopt, true, "#112233"},
        {"#3355FG", std::nullopt, true, "#112233"},
        {"#112233", std::nullopt, false, "#112233"}, // the saved accent again
        {"", std::nullopt, false, "#112233"},        // emptying never clears it
    };
    for (const Case& c : cases) {
        Embed embed = lookEmbed();
        embed.accentColor = QStringLiteral("#112233");
        EmbedLookEditor editor(embed, false);
        Saves saves(editor);
        editor.accentField()->input()->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(editor.accentField()->marked(), c.marked) << c.typed;
        EXPECT_EQ(editor.accentField()->input()->isInvalid(), c.marked) << c.typed;
        editor.accentField()->commit();
        if (c.saved) {
            ASSERT_EQ(saves.seen.size(), 1) << c.typed;
            EXPECT_EQ(saves.seen[0], (Json{{"accent_color", *c.saved}})) << c.typed;
        } else {
            EXPECT_TRUE(saves.seen.isEmpty()) << c.typed;
        }
        EXPECT_EQ(editor.accentField()->input()->text(), QString::fromLatin1(c.shownAfter)) << c.typed;
    }
}

TEST(EmbedLookEditor, UseDefaultClearsTheAccentAndTheSwatchFallsBackToTheTheme)
{
    Embed embed = lookEmbed();
    embed.accentColor = QStringLiteral("#3355ff");
    EmbedLookEditor editor(embed, false);
    Saves saves(editor);
    EXPECT_EQ(editor.accentField()->swatchColor(), QColor(0x33, 0x55, 0xff));
    ASSERT_FALSE(editor.accentField()->defaultButton()->isHidden());
    editor.accentField()->defaultButton()->activate();
    ASSERT_EQ(saves.seen.size(), 1);
    EXPECT_EQ(saves.seen[0], (Json{{"accent_color", nullptr}}));

    // The saved accent goes; the input that showed it follows.
    embed.accentColor.reset();
    editor.setEmbed(embed, false);
    EXPECT_TRUE(editor.accentField()->input()->text().isEmpty());
    EXPECT_TRUE(editor.accentField()->defaultButton()->isHidden());
    EXPECT_EQ(editor.preview()->accent(), editor.accentField()->swatchColor());
}

TEST(EmbedLookEditor, AnOutsideAccentNeverOverwritesTyping)
{
    Embed embed = lookEmbed();
    embed.accentColor = QStringLiteral("#112233");
    EmbedLookEditor editor(embed, false);
    editor.accentField()->input()->setText(QStringLiteral("#44"));
    embed.accentColor = QStringLiteral("#445566");
    editor.setEmbed(embed, false);
    EXPECT_EQ(editor.accentField()->input()->text(), QStringLiteral("#44"));
    EXPECT_EQ(editor.accentField()->swatchColor(), QColor(0x44, 0x55, 0x66));
}

TEST(EmbedLookEditor, QuestionsDropRepeatsAndStopAtFour)
{
    Embed embed = lookEmbed();
    embed.suggestedQuestions = {QStringLiteral("Where is my order?"), QStringLiteral("Can I return it?")};
    EmbedLookEditor editor(embed, false);
    Saves saves(editor);
    EmbedQuestionsField* questions = editor.questionsField();

    // A new question equal to an existing one changes nothing in content.
    ASSERT_NE(questions->addButton(), nullptr);
    questions->addButton()->activate();
    ASSERT_NE(questions->newField(), nullptr);
    questions->newField()->input()->setText(QStringLiteral("Can I return it?"));
    questions->newField()->commit();
    ASSERT_EQ(saves.seen.size(), 1);
    EXPECT_EQ(saves.seen[0], (Json{{"suggested_questions", {"Where is my order?", "Can I return it?"}}}));

    // Renaming the second to the first drops it; emptying the first removes it.
    questions->questionFields()[1]->input()->setText(QStringLiteral("Where is my order?"));
    questions->questionFields()[1]->commit();
    EXPECT_EQ(saves.seen.last(), (Json{{"suggested_questions", {"Where is my order?"}}}));
    questions->questionFields()[0]->input()->setText(QString());
    questions->questionFields()[0]->commit();
    EXPECT_EQ(saves.seen.last(), (Json{{"suggested_questions", {"Can I return it?"}}}));

    embed.suggestedQuestions = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    editor.setEmbed(embed, false);
    EXPECT_EQ(questions->addButton(), nullptr);
    ASSERT_NE(questions->limitNote(), nullptr);
    EXPECT_EQ(questions->limitNote()->text(), QStringLiteral("Up to 4 questions."));
    EXPECT_EQ(editor.preview()->shownQuestions(), embed.suggestedQuestions);
}

TEST(EmbedLookEditor, ThePictureButtonsFollowThePictureAndTheUpload)
{
    Embed embed = lookEmbed();
    EmbedLookEditor editor(embed, false);
    Saves saves(editor);
    int uploads = 0;
    QObject::connect(&editor, &EmbedLookEditor::uploadRequested, &editor, [&] { ++uploads; });
    EXPECT_TRUE(editor.removePictureButton()->isHidden()) << "no picture: nothing to go back from";
    editor.uploadButton()->activate();
    EXPECT_EQ(uploads, 1);

    embed.avatarUrl = QStringLiteral("https://cdn.example/a.png");
    editor.setEmbed(embed, true);
    EXPECT_FALSE(editor.removePictureButton()->isHidden());
    EXPECT_FALSE(editor.uploadButton()->interactionEnabled());
    EXPECT_FALSE(editor.removePictureButton()->interactionEnabled());

    editor.setEmbed(embed, false);
    editor.removePictureButton()->activate();
    ASSERT_EQ(saves.seen.size(), 1);
    EXPECT_EQ(saves.seen[0], (Json{{"avatar_url", nullptr}}));
}

TEST(EmbedLookEditor, ThePreviewShowsSavedValuesAndStandsBesideTheFormFrom560)
{
    Embed embed = lookEmbed();
    EmbedLookEditor editor(embed, false);
    EXPECT_EQ(editor.preview()->shownName(), QStringLiteral("Wendo"));
    EXPECT_TRUE(editor.preview()->shownWelcome().isEmpty());
    EXPECT_TRUE(editor.preview()->shownQuestions().isEmpty());
    EXPECT_TRUE(editor.preview()->shownTeam().isEmpty());

    // Typed but not committed: the preview keeps the saved name.
    editor.assistantNameField()->input()->setText(QStringLiteral("Nova"));
    EXPECT_EQ(editor.preview()->shownName(), QStringLiteral("Wendo"));
    embed.assistantName = QStringLiteral("Nova");
    embed.teamLabel = QStringLiteral("Acme Support");
    embed.welcomeMessage = QStringLiteral("Hi! Ask me anything.");
    editor.setEmbed(embed, false);
    EXPECT_EQ(editor.preview()->shownName(), QStringLiteral("Nova"));
    EXPECT_EQ(editor.preview()->shownTeam(), QStringLiteral("Acme Support"));
    EXPECT_EQ(editor.preview()->shownWelcome(), QStringLiteral("Hi! Ask me anything."));

    editor.resize(559, 900);
    editor.show();
    EXPECT_FALSE(editor.sideBySide());
    editor.resize(560, 900);
    EXPECT_TRUE(editor.sideBySide());
}

namespace {

// A room table editor over scripted answers.
struct RoomTableRig
{
    RoomTableRig()
    {
        editor = std::make_unique<EmbedRoomTableEditor>(
            embedDefaultRoomTable(),
            [this](EmbedRoomTable table) -> QCoro::Task<EmbedTableDryRun> {
                previewed.append(table);
                co_return EmbedTableDryRun(dryRun); // a copy: the task may move what it returns
            },
            [this](EmbedRoomTable table) -> QCoro::Task<std::optional<EmbedTableSaveRefusal>> {
                saved.append(table);
                co_return std::optional<EmbedTableSaveRefusal>(refusal);
            });
    }

    void save()
    {
        ASSERT_NE(editor->saveButton(), nullptr);
        editor->saveButton()->activate();
        test::pumpUntil([] { return false; }, 20);
    }

    EmbedTableDryRun dryRun;
    std::optional<EmbedTableSaveRefusal> refusal;
    QList<EmbedRoomTable> previewed;
    QList<EmbedRoomTable> saved;
    std::unique_ptr<EmbedRoomTableEditor> editor;
};

} // namespace

TEST(EmbedRoomTableEditor, ADryRunWithChangesIsConfirmedThenSavedAndEditingEnds)
{
    RoomTableRig rig;
    ASSERT_NE(rig.editor->editButton(), nullptr);
    rig.editor->editButton()->activate();
    ASSERT_TRUE(rig.editor->editing());

    rig.editor->edit(rig.editor->shown().addDesk(QStringLiteral("Billing")));
    // What is sent is the cleaned table: names trimmed, a role without levels dropped.
    rig.editor->edit(rig.editor->shown().renameDesk(QStringLiteral("billing"), QStringLiteral("  Billing  ")));
    rig.editor->edit(rig.editor->shown().addRole(EmbedScope{}, QStringLiteral("finance")));
    ASSERT_TRUE(rig.editor->shown().staffRoles.contains(QStringLiteral("finance")));
    rig.dryRun.changed = Json{{"desks", "General, Billing"}};
    rig.save();
    ASSERT_EQ(rig.previewed.size(), 1);
    EXPECT_EQ(rig.previewed[0].desks.size(), 2);
    EXPECT_EQ(rig.previewed[0].desks[1].name, QStringLiteral("Billing"));
    EXPECT_FALSE(rig.previewed[0].staffRoles.contains(QStringLiteral("finance")));
    ASSERT_TRUE(rig.editor->confirming());
    EXPECT_FALSE(rig.editor->editable()) << "every block is read-only while confirming";
    EXPECT_EQ(rig.editor->saveButton(), nullptr);
    ASSERT_NE(rig.editor->confirmButton(), nullptr);

    // Declining goes back to the draft.
    ASSERT_NE(rig.editor->declineButton(), nullptr);
    rig.editor->declineButton()->activate();
    EXPECT_TRUE(rig.editor->editable());
    EXPECT_EQ(rig.editor->shown().desks.size(), 2);

    rig.save();
    rig.editor->confirmButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !rig.editor->editing(); }));
    ASSERT_EQ(rig.saved.size(), 1);
    EXPECT_EQ(rig.saved[0].desks.last().key, QStringLiteral("billing"));
    EXPECT_FALSE(rig.editor->message().has_value());
}

TEST(EmbedRoomTableEditor, NoChangeErrorsFailuresAndUnseatedSavesEachEndWhereTheyShould)
{
    RoomTableRig rig;
    rig.editor->editButton()->activate();
    rig.save();
    EXPECT_EQ(rig.editor->message(), QStringLiteral("Nothing to save: the table is as it was."));
    EXPECT_TRUE(rig.editor->editable());

    rig.dryRun.error = QStringLiteral("Desk names must differ.");
    rig.save();
    EXPECT_EQ(rig.editor->message(), QStringLiteral("Desk names must differ."));
    EXPECT_TRUE(rig.editor->editable());

    // A refused save returns to editing with the draft kept.
    rig.dryRun = EmbedTableDryRun{Json{{"desks", "x"}}, std::nullopt};
    rig.refusal = EmbedTableSaveRefusal{QStringLiteral("Couldn't save the room table."), false};
    rig.save();
    rig.editor->confirmButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return rig.editor->step() == EmbedRoomTableEditor::Step::none; }));
    EXPECT_TRUE(rig.editor->editable());
    EXPECT_EQ(rig.editor->message(), QStringLiteral("Couldn't save the room table."));

    // Unseated: the confirmation stays and Confirm saves again.
    rig.refusal = EmbedTableSaveRefusal{QStringLiteral("Seats are still being set up."), true};
    rig.save();
    rig.editor->confirmButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return rig.saved.size() == 2 && rig.editor->step() == EmbedRoomTableEditor::Step::none; }));
    EXPECT_TRUE(rig.editor->confirming());
    EXPECT_TRUE(rig.editor->unseated());
    rig.refusal.reset();
    rig.editor->confirmButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !rig.editor->editing(); }));
    EXPECT_EQ(rig.saved.size(), 3);
}

TEST(EmbedRoomTableEditor, AfterAnUnseatedSaveANoChangePreviewSavesDirectly)
{
    RoomTableRig rig;
    rig.editor->editButton()->activate();
    rig.dryRun = EmbedTableDryRun{Json{{"desks", "x"}}, std::nullopt};
    rig.refusal = EmbedTableSaveRefusal{QStringLiteral("Seats are still being set up."), true};
    rig.save();
    rig.editor->confirmButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return rig.editor->unseated(); }));
    rig.editor->declineButton()->activate();
    rig.dryRun = EmbedTableDryRun{};
    rig.refusal.reset();
    rig.save();
    ASSERT_TRUE(test::pumpUntil([&] { return !rig.editor->editing(); }));
    EXPECT_EQ(rig.saved.size(), 2) << "saved without asking again";
}

TEST(EmbedRoomTableEditor, TheControlsEditTheDraftThroughTheTablesEdits)
{
    RoomTableRig rig;
    rig.editor->show();
    EXPECT_EQ(rig.editor->emptyGridCount(), 0);
    rig.editor->editButton()->activate();
    test::pumpUntil([] { return false; }, 10); // the new rows show

    // Adding desks by name: the key of a repeated name gets "_2".
    auto addDesk = [&](const QString& name) {
        for (QWidget* row : rig.editor->findChildren<QWidget*>(QStringLiteral("embed-room-add"))) {
            auto* input = row->findChild<AppInput*>();
            if (row->isVisibleTo(rig.editor.get()) && input && input->accessibleName() == QStringLiteral("New desk name")) {
                input->setText(name);
                row->findChild<AppButton*>()->activate();
                return;
            }
        }
        FAIL() << "no desk add field";
    };
    addDesk(QStringLiteral("General"));
    test::pumpUntil([] { return false; }, 10);
    ASSERT_EQ(rig.editor->shown().desks.size(), 2);
    EXPECT_EQ(rig.editor->shown().desks[1].key, QStringLiteral("general_2"));

    // "-" for the new desk under a role whose only level was "*": explicit levels.
    auto* tick = rig.editor->findChild<QCheckBox*>(QStringLiteral("embed-kind-desk-general_2"));
    ASSERT_NE(tick, nullptr);
    EXPECT_FALSE(tick->isChecked()) << "a new desk is not reached until ticked";
    tick->setChecked(true);
    test::pumpUntil([] { return false; }, 10);
    // The kind's grid comes before the staff's.
    AppMenuField* level = nullptr;
    for (QWidget* widget : rig.editor->findChildren<QWidget*>(QStringLiteral("embed-level-*-general_2"))) {
        auto* field = dynamic_cast<AppMenuField*>(widget);
        if (field && field->isVisibleTo(rig.editor.get()) && !level)
            level = field;
    }
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->accessibleName(), QStringLiteral("Everyone at General"));
    const int none = level->comboBox()->findData(QStringLiteral("none"));
    level->comboBox()->setCurrentIndex(none);
    Q_EMIT level->comboBox()->activated(none); // as a pick from its menu
    test::pumpUntil([] { return false; }, 10);
    const EmbedRoles roles = rig.editor->shown().rolesOf(EmbedScope{QStringLiteral("*")});
    ASSERT_NE(roles.find(QStringLiteral("*")), nullptr);
    const EmbedLevelMap& levels = *roles.find(QStringLiteral("*"));
    EXPECT_EQ(EmbedRoomTable::levelAt(levels, QStringLiteral("general")), QStringLiteral("participate"));
    EXPECT_FALSE(EmbedRoomTable::levelAt(levels, QStringLiteral("general_2")).has_value());

    // Removing "General" takes it out of every kind and record row.
    QWidget* generalRow = nullptr;
    for (QWidget* row : rig.editor->findChildren<QWidget*>(QStringLiteral("embed-desk-general")))
        if (row->isVisibleTo(rig.editor.get()))
            generalRow = row;
    ASSERT_NE(generalRow, nullptr);
    generalRow->findChild<AppButton*>(QStringLiteral("embed-desk-remove"))->activate();
    test::pumpUntil([] { return false; }, 10);
    const EmbedRoomTable& now = rig.editor->shown();
    ASSERT_EQ(now.desks.size(), 1);
    EXPECT_FALSE(now.reachable(EmbedScope{QStringLiteral("*")}).contains(QStringLiteral("general")));
    EXPECT_FALSE(now.recordDesks.contains(QStringLiteral("*")) && *now.recordDesks.find(QStringLiteral("*")) == QStringLiteral("general"));

    // The only desk left cannot go.
    QWidget* lastRow = nullptr;
    for (QWidget* row : rig.editor->findChildren<QWidget*>(QStringLiteral("embed-desk-general_2")))
        if (row->isVisibleTo(rig.editor.get()))
            lastRow = row;
    ASSERT_NE(lastRow, nullptr);
    EXPECT_FALSE(lastRow->findChild<AppButton*>(QStringLiteral("embed-desk-remove"))->interactionEnabled());

    rig.editor->cancelButton()->activate();
    EXPECT_FALSE(rig.editor->editing());
    EXPECT_EQ(rig.editor->shown(), embedDefaultRoomTable()) << "cancel drops the draft";
}

TEST(EmbedRoomTableEditor, ADeskNameInputKeepsWhatIsTypedWhileTheTableAroundItChanges)
{
    RoomTableRig rig;
    rig.editor->show();
    rig.editor->editButton()->activate();
    test::pumpUntil([] { return false; }, 10);
    AppInput* name = nullptr;
    for (AppInput* input : rig.editor->findChildren<AppInput*>())
        if (input->isVisibleTo(rig.editor.get()) && input->accessibleName() == QStringLiteral("Desk 1 name"))
            name = input;
    ASSERT_NE(name, nullptr);
    QPointer<AppInput> kept(name);
    name->setText(QStringLiteral("Front desk"));
    EXPECT_EQ(rig.editor->shown().desks[0].name, QStringLiteral("Front desk"));

    rig.editor->edit(rig.editor->shown().addDesk(QStringLiteral("Billing")));
    test::pumpUntil([] { return false; }, 10);
    ASSERT_FALSE(kept.isNull()) << "the same input, not a new one";
    EXPECT_EQ(kept->text(), QStringLiteral("Front desk"));
    EXPECT_TRUE(kept->isVisibleTo(rig.editor.get()));
}

TEST(EmbedRoomTableEditor, ReadOnlyGridsWithoutRolesOrDesksSayNoOneSitsHere)
{
    EmbedRoomTable table = embedDefaultRoomTable();
    table.staffRoles = EmbedRoles{};
    table.recordDesks = EmbedOrderedMap<QString>{};
    EmbedRoomTableEditor editor(
        table, [](EmbedRoomTable) -> QCoro::Task<EmbedTableDryRun> { co_return EmbedTableDryRun{}; },
        [](EmbedRoomTable) -> QCoro::Task<std::optional<EmbedTableSaveRefusal>> { co_return std::nullopt; });
    editor.show();
    EXPECT_EQ(editor.emptyGridCount(), 1) << "the staff grid has no role";
    EXPECT_EQ(editor.findChild<QWidget*>(QStringLiteral("embed-room-records")), nullptr);
}

TEST(EmbedRoomTableLabels, KindsAndRecordsReadAsWords)
{
    EXPECT_EQ(embedKindLabel(QStringLiteral("*")), QStringLiteral("Any other company"));
    EXPECT_EQ(embedKindLabel(QStringLiteral("key_account")), QStringLiteral("Key account"));
    EXPECT_EQ(embedRecordLabel(QStringLiteral("*")), QStringLiteral("Any other record"));
    EXPECT_EQ(embedRecordLabel(QStringLiteral("invoice")), QStringLiteral("invoice"));
}

TEST(EmbedPeopleList, EachStateShowsItsOwnPart)
{
    EmbedPeopleList list(QStringLiteral("e1"));
    list.show();
    EXPECT_FALSE(list.spinner()->isHidden()) << "before the first page";
    EXPECT_TRUE(list.box()->isHidden());

    list.setView({.loaded = true});
    EXPECT_TRUE(list.spinner()->isHidden());
    EXPECT_FALSE(list.emptyNote()->isHidden());
    EXPECT_EQ(list.emptyNote()->text(), QStringLiteral("No one yet."));

    EmbedEndUser person;
    person.actorId = QStringLiteral("a1");
    person.externalUserId = QStringLiteral("ext-1");
    person.displayName = QStringLiteral("Mia");
    person.createdAt = QStringLiteral("2026-12-01T10:00:00Z");
    list.setView({.people = {person}, .loaded = true, .hasMore = true});
    EXPECT_TRUE(list.emptyNote()->isHidden());
    EXPECT_FALSE(list.box()->isHidden());
    EXPECT_EQ(list.list()->count(), 1);
    EXPECT_TRUE(list.box()->property("tolvikAnalyticsMask").toBool());
    ASSERT_TRUE(test::pumpUntil([&] { return list.list()->rowForKey(QStringLiteral("a1")) != nullptr; }));
    EXPECT_EQ(list.list()->rowForKey(QStringLiteral("a1"))->objectName(), QStringLiteral("embed-person-a1"));
    EXPECT_FALSE(list.loadMoreButton()->isHidden());
    int more = 0;
    QObject::connect(&list, &EmbedPeopleList::loadMoreRequested, &list, [&] { ++more; });
    list.loadMoreButton()->activate();
    EXPECT_EQ(more, 1);

    list.setView({.people = {person}, .loaded = true, .hasMore = true, .error = QStringLiteral("offline")});
    EXPECT_FALSE(list.errorNote()->isHidden());
    EXPECT_EQ(list.errorNote()->text(), QStringLiteral("Couldn't load people. offline"));
    EXPECT_TRUE(list.loadMoreButton()->isHidden()) << "no Load more beside a failure";
}

} // namespace tolvik
