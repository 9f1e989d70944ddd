#include "screens/meetings/speaker_picker.h"

#include "providers/calls/call_speaker_rename.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/meetings/call_speakers_providers.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "screens/people/workspace_people_picker.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/sharing/person_row.h"
#include "widgets/ui/controls/app_button.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const CallSpeakersKey kPickerCall{QStringLiteral("doc-t"), QStringLiteral("pk1")};

// A finished transcript with three turns of "Speaker A" and one of "Speaker B", people of room r1
// named by the room, and a rename sender that records what it is asked.
struct SpeakerPickerRig
{
    SpeakerPickerRig()
    {
        auto participant = [](const char* id, const char* name) {
            ChatParticipant person;
            person.id = QString::fromLatin1(id);
            person.name = QString::fromLatin1(name);
            return person;
        };
        const QList<ChatParticipant> roster{participant("u-ada", "Ada"), participant("u-bob", "Bob")};
        auto sender = std::make_shared<const CallSpeakerRenameSender>(
            [this](QString session, CallBackendClient::SpeakerRename rename)
                -> QCoro::Task<std::optional<LearnedTranscriptWord>> {
                sent << session + u'|' + rename.speaker.value_or(rename.voice.value_or(QString())) + u'|'
                            + rename.name + u'|' + rename.userId.value_or(QString());
                co_return std::nullopt;
            });
        state = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      chatParticipantsByRoomProvider.overrideWith([roster](StateContainer& c, const QString&) {
                          return ComputedNotifier<QList<ChatParticipant>>::create(c, [roster](Watch&) { return roster; });
                      }),
                      callSpeakerRenameSenderProvider.overrideWith([sender](StateContainer&) {
                          return std::make_unique<CallSpeakerRenameSenderHolder>(sender);
                      }),
                      callSpeakersProvider.overrideWith([sender](StateContainer&, const CallSpeakersKey& key) {
                          auto speakers = std::make_unique<CallSpeakersNotifier>(key.sessionPk, false, sender, [] {});
                          CallTranscriptRead read;
                          read.isLoading = false;
                          read.value = QStringLiteral("Speaker A: hello\n\nSpeaker A: again\n\nSpeaker A: once more"
                                                      "\n\nSpeaker B: bye");
                          speakers->transcriptRead(read);
                          return speakers;
                      }),
                      liveSpeakersProvider.inScope(),
                  });
    }

    SpeakerPickerArgs args(const QString& label, const QString& guess) const
    {
        SpeakerPickerArgs made;
        made.source.key = kPickerCall;
        if (!guess.isEmpty())
            made.source.guesses.insert(label, guess);
        made.source.people = {QStringLiteral("u-ada"), QStringLiteral("u-bob"), QStringLiteral("u-ghost")};
        made.label = label;
        made.roomId = QStringLiteral("r1");
        return made;
    }

    QStringList rowNames(const SpeakerPicker& picker) const
    {
        QStringList names;
        for (const PersonRow* row : picker.findChildren<PersonRow*>()) {
            if (row->objectName().startsWith(QStringLiteral("speaker-")))
                names << row->objectName();
        }
        return names;
    }

    StateContainer root;
    std::unique_ptr<StateContainer> state;
    QStringList sent;
};

TEST(SpeakerPickerTest, TheGuessedPersonLeadsAndAPickRenamesTheLabelAndCloses)
{
    SpeakerPickerRig rig;
    int closed = 0;
    SpeakerPicker picker(*rig.state, rig.args(QStringLiteral("Speaker A"), QStringLiteral("bob")), [&] { ++closed; },
                         true);
    picker.show();
    // A person known only by id is not offered; the guess (any case) comes first.
    ASSERT_EQ(picker.listed().listed.size(), 2);
    EXPECT_EQ(picker.listed().listed.at(0).id, QStringLiteral("u-bob"));
    EXPECT_TRUE(picker.listed().guessedFirst);
    EXPECT_EQ(rig.rowNames(picker), (QStringList{QStringLiteral("speaker-person-u-bob"),
                                                 QStringLiteral("speaker-person-u-ada")}));
    EXPECT_EQ(picker.findChild<QLabel*>(QStringLiteral("speaker-picker-title"))->text(),
              QStringLiteral("Who is Speaker A?"));
    EXPECT_EQ(picker.noteText(), QStringLiteral("Renames all 3 lines from this voice."));

    auto* bob = picker.findChild<PersonRow*>(QStringLiteral("speaker-person-u-bob"));
    ASSERT_NE(bob, nullptr);
    EXPECT_NE(bob->detailWidget(), nullptr);
    bob->activate();
    EXPECT_EQ(closed, 1);
    ASSERT_TRUE(test::pumpUntil([&] { return rig.sent.size() == 1; }, 3000));
    EXPECT_EQ(rig.sent.at(0), QStringLiteral("pk1|Speaker A|Bob|u-bob"));
    // The rename shows at once and the guess no longer does.
    EXPECT_EQ(rig.state->read(callSpeakersProvider(kPickerCall)).state().nameOf(QStringLiteral("Speaker A")),
              QStringLiteral("Bob"));
    EXPECT_FALSE(picker.listed().guessedFirst);
}

TEST(SpeakerPickerTest, AGuessThatMatchesNobodyStandsAloneAndOneLineIsCountedAsOne)
{
    SpeakerPickerRig rig;
    int closed = 0;
    SpeakerPicker picker(*rig.state, rig.args(QStringLiteral("Speaker B"), QStringLiteral("Zed")), [&] { ++closed; },
                         false);
    picker.show();
    EXPECT_EQ(picker.findChild<QLabel*>(QStringLiteral("speaker-picker-title")), nullptr);
    EXPECT_EQ(picker.noteText(), QStringLiteral("Renames the 1 line from this voice."));
    EXPECT_EQ(rig.rowNames(picker).value(0), QStringLiteral("speaker-guess-Zed"));
    EXPECT_EQ(picker.listed().loneGuess, std::optional<QString>(QStringLiteral("Zed")));
    // The meeting's people are left out of the workspace search below.
    ASSERT_NE(picker.peoplePicker(), nullptr);
    picker.findChild<PersonRow*>(QStringLiteral("speaker-guess-Zed"))->activate();
    EXPECT_EQ(closed, 1);
    ASSERT_TRUE(test::pumpUntil([&] { return rig.sent.size() == 1; }, 3000));
    EXPECT_EQ(rig.sent.at(0), QStringLiteral("pk1|Speaker B|Zed|"));
}

TEST(SpeakerPickerTest, ALiveVoiceIsNamedForTheRestOfTheMeetingAndATypedNameIsOffered)
{
    SpeakerPickerRig rig;
    SpeakerPickerArgs args = rig.args(QStringLiteral("Someone"), QStringLiteral("Ada"));
    args.voice = QStringLiteral("v7");
    SpeakerPicker picker(*rig.state, args, [] {}, true);
    picker.show();
    // No guess for a live voice: the people in their own order.
    EXPECT_FALSE(picker.listed().guessedFirst);
    EXPECT_FALSE(picker.listed().loneGuess.has_value());
    EXPECT_EQ(picker.noteText(), QStringLiteral("Names this voice for the rest of the meeting."));
    picker.peoplePicker()->setQuery(QStringLiteral("  Quinn   Lee "));
    ASSERT_TRUE(test::pumpUntil([&] { return picker.peoplePicker()->offeredName().has_value(); }, 3000));
    EXPECT_EQ(*picker.peoplePicker()->offeredName(), QStringLiteral("Quinn Lee"));
    // Enter in the field uses the typed name, as its row would.
    auto* field = picker.findChild<AppSearchField*>(QStringLiteral("workspacePeopleSearchField"));
    ASSERT_NE(field, nullptr);
    auto* editor = field->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(test::pumpUntil([&] { return rig.sent.size() == 1; }, 3000));
    EXPECT_EQ(rig.sent.at(0), QStringLiteral("pk1|v7|Quinn Lee|"));
}

TEST(SpeakerPickerTest, NarrowWindowsAskInASheetWithCancel)
{
    SpeakerPickerRig rig;
    test::SnackWindow window(600, 700);
    auto* anchor = new QWidget(&window.window);
    anchor->setGeometry(20, 20, 80, 20);
    anchor->show();
    openSpeakerPicker(anchor, *rig.state, rig.args(QStringLiteral("Speaker A"), QString()), true);
    AdaptivePanel* panel = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        for (PanelRoute* route : PanelRoute::openRoutes(&window.window))
            panel = route->findChild<AdaptivePanel*>(QStringLiteral("speakerPickerPanel"));
        return panel != nullptr;
    }, 3000));
    EXPECT_TRUE(panel->isSheetForm());
    auto* title = qobject_cast<QLabel*>(panel->titleWidget());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Who is Speaker A?"));
    ASSERT_EQ(panel->actions().size(), 1);
    auto* cancel = qobject_cast<AppButton*>(panel->actions().at(0));
    ASSERT_NE(cancel, nullptr);
    cancel->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return PanelRoute::openRoutes(&window.window).isEmpty(); }, 3000));
    EXPECT_TRUE(rig.sent.isEmpty());
}

TEST(SpeakerPickerTest, WideWindowsOpenItAsAMenuBelowThePill)
{
    SpeakerPickerRig rig;
    test::SnackWindow window(1000, 700);
    auto* anchor = new QWidget(&window.window);
    anchor->setGeometry(40, 60, 80, 20);
    anchor->show();
    openSpeakerPicker(anchor, *rig.state, rig.args(QStringLiteral("Speaker A"), QString()), false);
    QWidget* menu = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        for (PanelRoute* route : PanelRoute::openRoutes(&window.window))
            menu = route->findChild<QWidget*>(QStringLiteral("speakerPickerMenu"));
        return menu != nullptr && menu->isVisible();
    }, 3000));
    EXPECT_EQ(menu->width(), 320);
    const QPoint at = menu->mapTo(&window.window, QPoint(0, 0));
    EXPECT_GE(at.y(), 80);
    EXPECT_EQ(at.x(), 40);
    menu->findChild<PersonRow*>(QStringLiteral("speaker-person-u-ada"))->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return PanelRoute::openRoutes(&window.window).isEmpty(); }, 3000));
    ASSERT_TRUE(test::pumpUntil([&] { return rig.sent.size() == 1; }, 3000));
}

} // namespace
} // namespace tolvik
