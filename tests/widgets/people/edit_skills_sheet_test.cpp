#include "core/colors/domain_colors.h"
#include "core/theme/theme_controller.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "widgets/panels/panel_route.h"
#include "widgets/people/edit_skills_sheet.h"
#include "widgets/people/skill_tag.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/controls/app_tag.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace tolvik {

namespace {

QStringList skillsSheetNumbered(int count)
{
    QStringList skills;
    for (int i = 0; i < count; ++i)
        skills << QStringLiteral("skill %1").arg(i);
    return skills;
}

} // namespace

TEST(SkillTagLabel, CapitalisesEachPieceBetweenUnderscores)
{
    const struct
    {
        const char* key;
        const char* label;
    } cases[] = {
        {"product_manager", "Product Manager"}, {"developer", "Developer"}, {"data science", "Data science"},
        {"_ml__ops_", "Ml Ops"},                {"iOS", "IOS"},            {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SkillTag::label(QString::fromUtf8(c.key)), QString::fromUtf8(c.label)) << c.key;
}

TEST(SkillTagLabel, DrawsInTheSkillsColourOnATint)
{
    const SkillTag tag(QStringLiteral("designer"));
    auto* pill = tag.findChild<TagPill*>();
    ASSERT_TRUE(pill);
    const QColor color = SkillColors::forSkill(QStringLiteral("designer"), ThemeController::instance().brightness());
    EXPECT_EQ(pill->label(), QStringLiteral("Designer"));
    EXPECT_EQ(pill->foreground(), color);
    EXPECT_EQ(pill->fill().rgb(), color.rgb());
    EXPECT_NEAR(pill->fill().alphaF(), 0.12, 0.01);
}

TEST(EditSkillsSheetTest, AddingTrimsLowerCasesAndSkipsWhatIsChosen)
{
    test::SnackWindow window;
    EditSkillsSheet sheet(QStringLiteral("Bob"), {}, {}, nullptr, &window.window);
    EXPECT_EQ(sheet.titleText(), QStringLiteral("Skills · Bob"));
    EXPECT_TRUE(sheet.showsNoSkills());
    EXPECT_EQ(sheet.offeredSuggestions(), EditSkillsSheet::suggestedSkills());
    EXPECT_EQ(sheet.offeredSuggestions().size(), 9);

    sheet.findChild<AppButton*>(QStringLiteral("skillSuggestion_developer"))->activate();
    EXPECT_EQ(sheet.selected(), QStringList{QStringLiteral("developer")});
    EXPECT_FALSE(sheet.showsNoSkills());
    EXPECT_FALSE(sheet.offeredSuggestions().contains(QStringLiteral("developer")));

    sheet.customField()->setText(QStringLiteral(" Developer "));
    sheet.addCustom();
    EXPECT_EQ(sheet.selected(), QStringList{QStringLiteral("developer")});
    EXPECT_EQ(sheet.customField()->text(), QString());

    sheet.customField()->setText(QStringLiteral("Data Science"));
    sheet.findChild<AppIconButton*>(QStringLiteral("customSkillAdd"))->activate();
    EXPECT_EQ(sheet.selected(), (QStringList{QStringLiteral("developer"), QStringLiteral("data science")}));
    auto* chip = sheet.findChild<TagPill*>(QStringLiteral("skillChip_data science"));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->label(), QStringLiteral("Data science"));
    sheet.customField()->setText(QStringLiteral("   "));
    sheet.addCustom();
    EXPECT_EQ(sheet.selected().size(), 2);

    for (const QString& skill : EditSkillsSheet::suggestedSkills())
        sheet.addSkill(skill);
    EXPECT_FALSE(sheet.showsAddLabel());
    EXPECT_TRUE(sheet.offeredSuggestions().isEmpty());
    EXPECT_FALSE(window.snacks->isShowing());
}

TEST(EditSkillsSheetTest, KeepsTwentyAndRemovesEveryOccurrence)
{
    test::SnackWindow window;
    // Skills passed in stay as they are, duplicates and capitals included.
    QStringList initial = skillsSheetNumbered(18);
    initial << QStringLiteral("Rust Dev") << QStringLiteral("skill 0");
    EditSkillsSheet sheet(QStringLiteral("Bob"), initial, {}, nullptr, &window.window);
    ASSERT_EQ(sheet.selected().size(), 20);
    sheet.findChild<AppButton*>(QStringLiteral("skillSuggestion_writer"))->activate();
    EXPECT_EQ(sheet.selected(), initial);
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Maximum 20 skills allowed"));

    sheet.removeSkill(QStringLiteral("skill 0"));
    EXPECT_EQ(sheet.selected().size(), 18);
    EXPECT_FALSE(sheet.selected().contains(QStringLiteral("skill 0")));
    EXPECT_TRUE(sheet.selected().contains(QStringLiteral("Rust Dev")));
    sheet.findChild<AppIconButton*>(QStringLiteral("skillRemove_Rust Dev"))->activate();
    EXPECT_FALSE(sheet.selected().contains(QStringLiteral("Rust Dev")));
}

TEST(EditSkillsSheetTest, SavingLocksTheSheetAndAFailureHandsItBack)
{
    test::SnackWindow window;
    Completer<bool> answer;
    QList<QStringList> saved;
    EditSkillsSheet::SaveSkills onSave = [&](QStringList skills) -> QCoro::Task<bool> {
        saved << skills;
        const bool ok = co_await answer.task();
        co_return ok;
    };
    PanelRoute* route = EditSkillsSheet::open(&window.window, QStringLiteral("Bob"), {QStringLiteral("tester")}, onSave);
    ASSERT_TRUE(route);
    auto* sheet = route->findChild<EditSkillsSheet*>();
    ASSERT_TRUE(sheet);
    sheet->addSkill(QStringLiteral("writer"));
    sheet->saveButton()->activate();
    EXPECT_EQ(saved, QList<QStringList>{(QStringList{QStringLiteral("tester"), QStringLiteral("writer")})});
    EXPECT_TRUE(sheet->isSaving());
    EXPECT_TRUE(sheet->saveButton()->isLoading());
    for (AppInteraction* control : {static_cast<AppInteraction*>(sheet->saveButton()),
                                    static_cast<AppInteraction*>(sheet->cancelButton()),
                                    static_cast<AppInteraction*>(sheet->findChild<AppButton*>(
                                        QStringLiteral("skillSuggestion_developer"))),
                                    static_cast<AppInteraction*>(sheet->findChild<AppIconButton*>(
                                        QStringLiteral("skillRemove_tester")))})
        EXPECT_FALSE(control->interactionEnabled());
    EXPECT_FALSE(sheet->customField()->isEditable());

    answer.complete(false);
    for (int turn = 0; turn < 100 && sheet->isSaving(); ++turn)
        QCoreApplication::processEvents();
    ASSERT_FALSE(sheet->isSaving());
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Failed to update skills"));
    EXPECT_FALSE(route->isFinished());
    EXPECT_EQ(sheet->selected(), (QStringList{QStringLiteral("tester"), QStringLiteral("writer")}));
    EXPECT_TRUE(sheet->saveButton()->interactionEnabled());
    EXPECT_FALSE(sheet->saveButton()->isLoading());
    EXPECT_TRUE(sheet->customField()->isEditable());

    window.snacks->clear();
    answer = Completer<bool>();
    sheet->saveButton()->activate();
    answer.complete(true);
    for (int turn = 0; turn < 100 && !route->isFinished(); ++turn)
        QCoreApplication::processEvents();
    EXPECT_TRUE(route->isFinished());
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Skills updated"));
}

} // namespace tolvik
