#include "widgets/wendo_bar/wendo_control_panel.h"

#include "core/chat/mention_tokens.h"
#include "core/startup/copilot_activation.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/chat/composer/live_dictation.h"
#include "providers/state/state_container.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/fake_speech.h"
#include "support/ui/snack_window.h"
#include "utils/async/completer.h"
#include "widgets/chat/composer/mentions_overlay.h"
#include "widgets/ui/text/atom_text_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

namespace tolvik {
namespace {

const QString kPageToken = buildMentionToken(QStringLiteral("doc"), QStringLiteral("d1"), QStringLiteral("Roadmap"));

class WendoControlPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ui.window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ui.window));
        // Somewhere for the focus to go when the bar gives it up.
        elsewhere = new QLineEdit(&ui.window);
        elsewhere->setGeometry(0, 0, 100, 24);
        elsewhere->show();

        deps.state = &state;
        deps.listPeople = [this]() -> QCoro::Task<QList<EditorPerson>> {
            ++peopleLoads;
            QList<EditorPerson> answer = people;
            co_return answer;
        };
        deps.searchEntities = [this](QString query, QStringList kinds) -> QCoro::Task<QList<LinkableEntity>> {
            searches.append(query);
            searchKinds = kinds;
            Completer<QList<LinkableEntity>> answer;
            if (holdSearches)
                pendingSearches.insert(query, answer);
            else
                answer.complete(entitiesFor(query));
            auto waiting = answer.task();
            co_return co_await std::move(waiting);
        };
        deps.pickCommand = [this](QWidget*, QString query) -> QCoro::Task<std::optional<QString>> {
            commandQueries.append(query);
            co_return chosenCommand;
        };
        deps.liveDictationAllowed = [this] { return liveAllowed; };
        deps.speechEngine = [] { return std::shared_ptr<LiveSpeechEngine>(); };
        deps.scheduler = &clock;
        deps.startRecorder = [this]() -> QCoro::Task<RecorderStart> {
            ++recorderStarts;
            co_return recorderStart;
        };
        deps.stopRecorder = [this]() -> QCoro::Task<std::optional<QString>> { co_return recordedFile; };
        deps.resetRecorder = [this] { ++recorderResets; };
        deps.fileExists = [this](const QString& path) { return path == existingFile; };
        deps.transcribe = [this](QString path) -> QCoro::Task<std::optional<QString>> {
            transcribed.append(path);
            auto waiting = transcript.task();
            co_return co_await std::move(waiting);
        };
        deps.snackBars = [this] { return ui.snacks.get(); };

        inputs.onOpen = [this] { ++opens; };
        inputs.onSubmit = [this](const QString& text) {
            submitted.append(text);
            return acceptSubmit;
        };
        inputs.draftKey = keyA;
        inputs.smartComposer = true;
    }
    void TearDown() override
    {
        bar.reset();
        ui.snacks->clear();
    }

    QList<LinkableEntity> entitiesFor(const QString& query) const
    {
        return {LinkableEntity{QStringLiteral("t-") + query, QStringLiteral("task"), QStringLiteral("Task ") + query,
                               std::nullopt, std::nullopt}};
    }
    void make()
    {
        bar = std::make_unique<WendoControlPanel>(inputs, deps, &ui.window);
        bar->placeIn(QRect(0, 0, ui.window.width(), ui.window.height()));
        bar->show();
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    void focus()
    {
        bar->field()->setFocus(Qt::MouseFocusReason);
        settle();
    }
    void blur()
    {
        elsewhere->setFocus(Qt::MouseFocusReason);
        settle();
    }
    void type(const QString& text)
    {
        QTest::keyClicks(bar->field(), text);
        settle();
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(bar->field(), Qt::Key(key), modifiers);
        settle();
    }
    QString text() const { return bar->field()->rawText(); }
    QString draft(const WendoBarDraftKey& key) { return state.read(wendoBarDraftProvider(key)).state(); }
    template <typename W = QWidget>
    W* find(const QString& name) const
    {
        return bar->findChild<W*>(name);
    }
    WendoBarButton* button(const QString& name) const { return find<WendoBarButton>(name); }
    void tap(const QString& name)
    {
        WendoBarButton* target = button(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        target->click();
        settle();
    }
    QString notice() const { return ui.snacks->currentText(); }

    test::FakeClock clock;
    StateContainer state;
    test::SnackWindow ui{900, 600};
    QLineEdit* elsewhere = nullptr;
    WendoControlPanelDeps deps;
    WendoControlPanelInputs inputs;
    std::unique_ptr<WendoControlPanel> bar;

    WendoBarDraftKey keyA{QStringLiteral("team-a"), QStringLiteral("u1")};
    WendoBarDraftKey keyB{QStringLiteral("team-b"), QStringLiteral("u1")};
    int opens = 0;
    QStringList submitted;
    bool acceptSubmit = true;
    QList<EditorPerson> people{{QStringLiteral("u2"), QStringLiteral("Ann Lee"), std::nullopt}};
    int peopleLoads = 0;
    QStringList searches;
    QStringList searchKinds;
    bool holdSearches = false;
    QMap<QString, Completer<QList<LinkableEntity>>> pendingSearches;
    QStringList commandQueries;
    std::optional<QString> chosenCommand;
    bool liveAllowed = false;
    RecorderStart recorderStart = RecorderStart::started;
    int recorderStarts = 0;
    int recorderResets = 0;
    std::optional<QString> recordedFile = QStringLiteral("/tmp/dictation.m4a");
    QString existingFile = QStringLiteral("/tmp/dictation.m4a");
    QStringList transcribed;
    Completer<std::optional<QString>> transcript;
};

// The key its cap names focuses the bar, and pressed again leaves it.
TEST_F(WendoControlPanelTest, TheActivationKeyFocusesTheBarAndLeavesItAgain)
{
    make();
    blur();
    ASSERT_FALSE(bar->isFocused());
    EXPECT_NE(CopilotActivation::hotKey().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+K"));
    CopilotActivation::instance().flip();
    settle();
    EXPECT_TRUE(bar->isFocused());
    CopilotActivation::instance().flip();
    settle();
    EXPECT_FALSE(bar->isFocused());
    CopilotActivation::resetForTesting();
}

// Only the page prefill in the field counts as empty: Enter opens the
// assistant, the send area shows the key cap, and losing the focus empties it.
TEST_F(WendoControlPanelTest, AFieldHoldingOnlyThePrefillCountsAsEmpty)
{
    inputs.pageMention = kPageToken;
    make();
    focus();
    ASSERT_TRUE(bar->isFocused());
    EXPECT_EQ(text(), kPageToken + QLatin1Char(' '));
    EXPECT_EQ(bar->typedText(), QString());
    ASSERT_NE(find(QStringLiteral("wendo-shortcut-chip")), nullptr);
    EXPECT_EQ(find(QStringLiteral("wendo-shortcut-chip"))->accessibleName(),
              CopilotActivation::hotKey().toString(QKeySequence::NativeText))
        << "the cap names the key that focuses the bar, not the search's";
    EXPECT_EQ(button(QStringLiteral("wendo-send-button")), nullptr);
    EXPECT_EQ(draft(keyA), QString()) << "the prefill is never written to the draft";

    press(Qt::Key_Return);
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(submitted.isEmpty());

    blur();
    EXPECT_FALSE(bar->isFocused());
    EXPECT_EQ(text(), QString());
    EXPECT_FALSE(bar->prefill().has_value());
}

// Deleting back into the token removes the whole prefill, and it stays away
// until the bar loses and regains the focus.
TEST_F(WendoControlPanelTest, BackspacingIntoThePrefillDismissesItForThisFocus)
{
    inputs.pageMention = kPageToken;
    make();
    focus();
    press(Qt::Key_Backspace);
    EXPECT_EQ(text(), QString());
    EXPECT_TRUE(bar->prefillDismissed());

    type(QStringLiteral("a"));
    press(Qt::Key_Backspace);
    EXPECT_EQ(text(), QString()) << "an emptied field does not bring the prefill back";
    EXPECT_FALSE(bar->prefill().has_value());

    blur();
    focus();
    EXPECT_EQ(text(), kPageToken + QLatin1Char(' '));
}

TEST_F(WendoControlPanelTest, ASlashTypedRightAfterThePrefillLeavesOnlyTheSlash)
{
    inputs.pageMention = kPageToken;
    make();
    focus();
    type(QStringLiteral("/"));
    EXPECT_EQ(text(), QStringLiteral("/"));
    EXPECT_FALSE(bar->prefill().has_value());
    EXPECT_EQ(draft(keyA), QStringLiteral("/"));
}

// Another open page while its prefill shows: the new page's token replaces it after the frame.
TEST_F(WendoControlPanelTest, ThePrefillFollowsTheOpenPage)
{
    inputs.pageMention = kPageToken;
    make();
    focus();
    const QString other = buildMentionToken(QStringLiteral("doc"), QStringLiteral("d2"), QStringLiteral("Budget"));
    inputs.pageMention = other;
    bar->setInputs(inputs);
    settle();
    EXPECT_EQ(text(), other + QLatin1Char(' '));
    EXPECT_EQ(bar->prefill(), other + QLatin1Char(' '));
    EXPECT_EQ(draft(keyA), QString());

    // Typed text is the user's: a later page change leaves it alone.
    type(QStringLiteral("hi"));
    inputs.pageMention = kPageToken;
    bar->setInputs(inputs);
    settle();
    EXPECT_EQ(text(), other + QStringLiteral(" hi"));
}

// "/" and one word opens the picker filtered by the word and the choice fills
// the field; with more words the text is submitted as it stands.
TEST_F(WendoControlPanelTest, SlashCommandsOpenThePickerOrAreSubmitted)
{
    chosenCommand = QStringLiteral("summarize");
    make();
    focus();
    type(QStringLiteral("/sum"));
    press(Qt::Key_Return);
    EXPECT_EQ(commandQueries, QStringList{QStringLiteral("sum")});
    EXPECT_TRUE(submitted.isEmpty());
    EXPECT_EQ(text(), QStringLiteral("/summarize "));
    EXPECT_TRUE(bar->isFocused());

    bar->field()->setRawText(QString());
    type(QStringLiteral("/sum now"));
    press(Qt::Key_Return);
    EXPECT_EQ(submitted, QStringList{QStringLiteral("/sum now")});
    EXPECT_EQ(commandQueries.size(), 1);
    EXPECT_EQ(text(), QString()) << "an accepted submit clears the field with the smart composer";
    EXPECT_FALSE(bar->isFocused());
    EXPECT_EQ(draft(keyA), QString());
}

TEST_F(WendoControlPanelTest, DismissingTheCommandPickerChangesNothing)
{
    make();
    focus();
    type(QStringLiteral("/sum"));
    press(Qt::Key_Return);
    EXPECT_EQ(text(), QStringLiteral("/sum"));
    EXPECT_TRUE(submitted.isEmpty());
}

// Without the smart composer "@" and "/" are plain text, the hint is short,
// and an accepted submit only drops the focus: the host's draft clears the field.
TEST_F(WendoControlPanelTest, WithoutTheSmartComposerAtSignsAndSlashesArePlainText)
{
    inputs.smartComposer = false;
    make();
    EXPECT_EQ(bar->field()->placeholderText(), QStringLiteral("Ask Wendo..."));
    focus();
    type(QStringLiteral("@an /x"));
    EXPECT_FALSE(bar->mentionQuery().has_value());
    EXPECT_TRUE(searches.isEmpty());
    EXPECT_EQ(bar->mentionPicker(), nullptr);

    bar->field()->setRawText(QString());
    type(QStringLiteral("/x"));
    press(Qt::Key_Return);
    EXPECT_EQ(submitted, QStringList{QStringLiteral("/x")});
    EXPECT_TRUE(commandQueries.isEmpty());
    EXPECT_FALSE(bar->isFocused());
    EXPECT_EQ(text(), QStringLiteral("/x"));

    state.read(wendoBarDraftProvider(keyA)).clearAfterAcceptedSend();
    settle();
    EXPECT_EQ(text(), QString());
}

TEST_F(WendoControlPanelTest, TheHintNamesMentionsAndCommandsWithTheSmartComposer)
{
    make();
    EXPECT_EQ(bar->field()->placeholderText(), QStringLiteral("Ask Wendo, @ someone, or / for commands"));
}

TEST_F(WendoControlPanelTest, ARefusedSubmitKeepsTheTextAndTheFocus)
{
    acceptSubmit = false;
    make();
    focus();
    type(QStringLiteral("hello"));
    press(Qt::Key_Return);
    EXPECT_EQ(submitted, QStringList{QStringLiteral("hello")});
    EXPECT_EQ(text(), QStringLiteral("hello"));
    EXPECT_TRUE(bar->isFocused());
}

// "@" alone asks for recent documents and tasks; people load once per focus attempt.
TEST_F(WendoControlPanelTest, AnAtSignAloneSearchesDocumentsAndTasksWithAnEmptyQuery)
{
    make();
    focus();
    type(QStringLiteral("@"));
    ASSERT_EQ(searches, QStringList{QString()});
    EXPECT_EQ(searchKinds, (QStringList{QStringLiteral("document"), QStringLiteral("task")}));
    EXPECT_EQ(bar->mentionQuery(), QString());
    ASSERT_NE(bar->mentionPicker(), nullptr);
    EXPECT_EQ(bar->mentionPicker()->objectName(), QStringLiteral("wendo-mention-picker"));

    type(QStringLiteral("a b @"));
    EXPECT_EQ(peopleLoads, 1);
    EXPECT_EQ(searches.size(), 3);
}

TEST_F(WendoControlPanelTest, AnOlderEntityAnswerArrivingLateIsDropped)
{
    holdSearches = true;
    make();
    focus();
    type(QStringLiteral("@ab"));
    type(QStringLiteral("c"));
    ASSERT_TRUE(pendingSearches.contains(QStringLiteral("ab")));
    ASSERT_TRUE(pendingSearches.contains(QStringLiteral("abc")));
    pendingSearches[QStringLiteral("abc")].complete(entitiesFor(QStringLiteral("abc")));
    settle();
    pendingSearches[QStringLiteral("ab")].complete(entitiesFor(QStringLiteral("ab")));
    settle();
    ASSERT_NE(bar->mentionPicker(), nullptr);
    const QList<Entity>& shown = bar->mentionPicker()->inputs().entities;
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().id, QStringLiteral("t-abc"));
}

TEST_F(WendoControlPanelTest, EnterWithThePickerOpenInsertsTheHighlightedTokenAndSendsNothing)
{
    make();
    focus();
    type(QStringLiteral("hi @Ann"));
    ASSERT_NE(bar->mentionPicker(), nullptr);
    ASSERT_GT(bar->mentionPicker()->selectableCount(), 0);
    press(Qt::Key_Return);
    EXPECT_TRUE(submitted.isEmpty());
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(text(), QStringLiteral("hi ") + buildMentionToken(QStringLiteral("user"), QStringLiteral("u2"),
                                                                QStringLiteral("Ann Lee"))
                          + QLatin1Char(' '));
    EXPECT_FALSE(bar->mentionQuery().has_value());
    EXPECT_EQ(bar->mentionPicker(), nullptr);
}

// "@Ann L": the space of a name keeps the picker while a row matches; Return takes the row.
TEST_F(WendoControlPanelTest, ANameWithASpaceKeepsThePickerUntilNoRowMatches)
{
    make();
    focus();
    type(QStringLiteral("hi @Ann L"));
    ASSERT_NE(bar->mentionPicker(), nullptr);
    EXPECT_EQ(bar->mentionQuery(), QStringLiteral("Ann L"));
    press(Qt::Key_Return);
    EXPECT_TRUE(submitted.isEmpty());
    EXPECT_EQ(text(), QStringLiteral("hi ") + buildMentionToken(QStringLiteral("user"), QStringLiteral("u2"),
                                                                QStringLiteral("Ann Lee"))
                          + QLatin1Char(' '));
    EXPECT_EQ(bar->mentionPicker(), nullptr);

    type(QStringLiteral("@Ann x"));
    EXPECT_FALSE(bar->mentionQuery().has_value());
    EXPECT_EQ(bar->mentionPicker(), nullptr);
}

// Choosing a task or a document as a click would: its own token kind, the picker closes.
TEST_F(WendoControlPanelTest, ChoosingAnEntityInsertsItsTokenKind)
{
    for (const QString& kind : {QStringLiteral("task"), QStringLiteral("document")}) {
        SCOPED_TRACE(kind.toStdString());
        deps.searchEntities = [kind](QString, QStringList) -> QCoro::Task<QList<LinkableEntity>> {
            co_return QList<LinkableEntity>{
                {QStringLiteral("e1"), kind, QStringLiteral("Plan"), std::nullopt, std::nullopt}};
        };
        state.read(wendoBarDraftProvider(keyA)).setText(QString());
        make();
        focus();
        type(QStringLiteral("@Pl"));
        ASSERT_NE(bar->mentionPicker(), nullptr);
        std::optional<MentionRow> plan;
        for (const MentionRow& row : bar->mentionPicker()->rows())
            if (row.selectable && row.label == QLatin1String("Plan"))
                plan = row;
        ASSERT_TRUE(plan.has_value());
        bar->mentionPicker()->choose(*plan);
        settle();
        const QString token = kind == QLatin1String("task") ? QStringLiteral("task") : QStringLiteral("doc");
        EXPECT_EQ(text(), buildMentionToken(token, QStringLiteral("e1"), QStringLiteral("Plan")) + QLatin1Char(' '));
        EXPECT_EQ(bar->mentionPicker(), nullptr);
        EXPECT_TRUE(bar->field()->hasFocus());
    }
}

TEST_F(WendoControlPanelTest, EscapeClosesThePickerFirstThenGivesUpTheFocus)
{
    make();
    focus();
    type(QStringLiteral("@a"));
    press(Qt::Key_Escape);
    EXPECT_FALSE(bar->mentionQuery().has_value());
    EXPECT_TRUE(bar->isFocused());
    press(Qt::Key_Escape);
    EXPECT_FALSE(bar->isFocused());
    EXPECT_EQ(text(), QStringLiteral("@a"));
}

TEST_F(WendoControlPanelTest, ShiftEnterBreaksTheLine)
{
    make();
    focus();
    type(QStringLiteral("a"));
    press(Qt::Key_Return, Qt::ShiftModifier);
    type(QStringLiteral("b"));
    EXPECT_EQ(text(), QStringLiteral("a\nb"));
    EXPECT_TRUE(submitted.isEmpty());
}

// Each key keeps its own draft; a new bar for a key shows that key's draft.
TEST_F(WendoControlPanelTest, EachDraftKeyKeepsItsOwnDraftAcrossFreshBars)
{
    make();
    focus();
    type(QStringLiteral("x"));
    EXPECT_EQ(draft(keyA), QStringLiteral("x"));

    inputs.draftKey = keyB;
    make();
    EXPECT_EQ(text(), QString());
    EXPECT_EQ(draft(keyB), QString());

    inputs.draftKey = keyA;
    make();
    EXPECT_EQ(text(), QStringLiteral("x"));
}

// New inputs with another key clear the field without touching the old key's draft.
TEST_F(WendoControlPanelTest, AnotherKeyOnTheSameBarStartsOverAndKeepsTheOldDraft)
{
    make();
    focus();
    type(QStringLiteral("x"));
    inputs.draftKey = keyB;
    bar->setInputs(inputs);
    settle();
    EXPECT_EQ(text(), QString());
    EXPECT_FALSE(bar->isFocused());
    EXPECT_EQ(draft(keyA), QStringLiteral("x"));
    EXPECT_EQ(draft(keyB), QString());
}

TEST_F(WendoControlPanelTest, ADraftRestoredWhileUnfocusedShowsAfterTheNextFrame)
{
    make();
    state.read(wendoBarDraftProvider(keyA)).setText(QStringLiteral("failed text"));
    EXPECT_EQ(text(), QString()) << "not before the frame";
    settle();
    EXPECT_EQ(text(), QStringLiteral("failed text"));
    EXPECT_EQ(bar->field()->textCursor().position(), bar->field()->document()->characterCount() - 1);
}

TEST_F(WendoControlPanelTest, ADraftRestoredWhileFocusedReplacesTheField)
{
    make();
    focus();
    type(QStringLiteral("new"));
    state.read(wendoBarDraftProvider(keyA)).setText(QStringLiteral("failed\nnew"));
    settle();
    EXPECT_EQ(text(), QStringLiteral("failed\nnew"));
}

// 600 wide focused and 420 idle, never over 0.9 of the window, after the 260 ms animation.
TEST_F(WendoControlPanelTest, TheWidthFollowsTheFocusAndTheWindow)
{
    // The short placeholder: the look's widths, not the placeholder's, apply.
    inputs.smartComposer = false;
    struct Case
    {
        int window;
        int idle;
        int focused;
    };
    for (const Case& c : {Case{900, 420, 600}, Case{500, 420, 450}, Case{400, 360, 360}}) {
        ui.window.resize(c.window, 600);
        make();
        EXPECT_EQ(qRound(bar->pillRect().width()), c.idle) << c.window;
        focus();
        clock.advanceMs(WendoControlPanel::kWidthMs / 2);
        if (c.idle != c.focused) {
            EXPECT_GT(bar->pillRect().width(), c.idle);
            EXPECT_LT(bar->pillRect().width(), c.focused);
        }
        clock.advanceMs(WendoControlPanel::kWidthMs);
        EXPECT_EQ(qRound(bar->pillRect().width()), c.focused) << c.window;
        EXPECT_NE(find(QStringLiteral("wendo-keyboard-hints")), nullptr);
        EXPECT_TRUE(find(QStringLiteral("wendo-keyboard-hints"))->isVisible());
        blur();
        EXPECT_FALSE(find(QStringLiteral("wendo-keyboard-hints"))->isVisible());
    }
}

// With every action and the activation key's cap beside it, the idle field still shows the whole
// placeholder on its one line where the window has room; only a window too narrow for it cuts the
// placeholder short, with an ellipsis that fits.
TEST_F(WendoControlPanelTest, ThePlaceholderIsWholeBesideTheKeyCapWhereTheWindowHasRoom)
{
    inputs.onRecordMeeting = [] {};
    inputs.onUploadRecording = [] {};
    inputs.onRecordScreen = [] {};
    const QString full = QStringLiteral("Ask Wendo, @ someone, or / for commands");
    // A style sheet that pads the field (the app's pads text fields): the bar makes room for that too.
    for (const auto& [window, padded] : {std::pair{1440, false}, std::pair{1100, false}, std::pair{400, false},
                                         std::pair{1440, true}}) {
        SCOPED_TRACE(window);
        SCOPED_TRACE(padded);
        ui.window.resize(window, 800);
        make();
        if (padded) {
            bar->field()->setStyleSheet(bar->field()->styleSheet() + QStringLiteral(" QTextEdit { padding: 0 12px; }"));
            settle();
        }
        ASSERT_NE(find(QStringLiteral("wendo-shortcut-chip")), nullptr);
        AtomTextEdit* field = bar->field();
        const QFontMetrics metrics(field->font());
        const int room = field->contentsRect().width();
        if (padded)
            EXPECT_GE(field->width() - room, 24) << "the padding is on";
        EXPECT_LE(bar->pillRect().width(), WendoControlPanel::kMaxWindowShare * window + 1);
        if (window >= 1100) {
            EXPECT_EQ(field->placeholderText(), full);
            EXPECT_GE(room, metrics.horizontalAdvance(full)) << "the placeholder fits its line";
        } else {
            EXPECT_TRUE(field->placeholderText().endsWith(QChar(0x2026))) << field->placeholderText().toStdString();
            EXPECT_LT(metrics.horizontalAdvance(field->placeholderText()), room);
        }
    }
}

// Hovering grows the idle pill by 1 % over 150 ms; taking the focus shrinks it back.
TEST_F(WendoControlPanelTest, HoverGrowsOnlyTheIdlePill)
{
    const qint64 motion = WendoControlPanel::kHoverMs + 20;
    make();
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(bar.get(), &enter);
    EXPECT_TRUE(bar->isHovered());
    clock.advanceMs(motion);
    EXPECT_DOUBLE_EQ(bar->scale(), WendoControlPanel::kHoverScale);

    focus();
    clock.advanceMs(motion);
    EXPECT_DOUBLE_EQ(bar->scale(), 1.0) << "hovered and focused";
    blur();
    clock.advanceMs(motion);
    EXPECT_DOUBLE_EQ(bar->scale(), WendoControlPanel::kHoverScale);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(bar.get(), &leave);
    clock.advanceMs(motion);
    EXPECT_DOUBLE_EQ(bar->scale(), 1.0);
}

TEST_F(WendoControlPanelTest, TheSendAreaShowsSendingOnlyWhileTheFieldIsBlank)
{
    inputs.sending = true;
    make();
    QWidget* sending = find(QStringLiteral("wendo-send-progress"));
    ASSERT_NE(sending, nullptr);
    EXPECT_EQ(sending->accessibleName(), QStringLiteral("Sending"));
    EXPECT_EQ(find(QStringLiteral("wendo-shortcut-chip")), nullptr);
    focus();
    type(QStringLiteral("next"));
    EXPECT_EQ(find(QStringLiteral("wendo-send-progress")), nullptr);
    ASSERT_NE(button(QStringLiteral("wendo-send-button")), nullptr);
    tap(QStringLiteral("wendo-send-button"));
    EXPECT_EQ(submitted, QStringList{QStringLiteral("next")});
}

TEST_F(WendoControlPanelTest, TheOpenButtonOpensTheAssistant)
{
    make();
    auto* open = find<QAbstractButton>(QStringLiteral("wendo-open-button"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->accessibleName(), QStringLiteral("Open Wendo assistant"));
    open->click();
    EXPECT_EQ(opens, 1);
}

// ---------------------------------------------------------------------------
// Voice and capture.

TEST_F(WendoControlPanelTest, ARecordedDictationIsAppendedWithOneSpaceAndTheCaretAtTheEnd)
{
    make();
    focus();
    type(QStringLiteral("hi"));
    blur();
    tap(QStringLiteral("wendo-dictate-button"));
    EXPECT_EQ(recorderStarts, 1);
    EXPECT_TRUE(bar->recording());
    EXPECT_EQ(button(QStringLiteral("wendo-dictate-button"))->label(), QStringLiteral("Stop dictating"));
    EXPECT_TRUE(button(QStringLiteral("wendo-dictate-button"))->isActive());

    tap(QStringLiteral("wendo-dictate-button"));
    EXPECT_TRUE(bar->transcribing());
    EXPECT_EQ(recorderResets, 1);
    EXPECT_EQ(transcribed, QStringList{existingFile});
    EXPECT_NE(find(QStringLiteral("wendo-dictate-progress")), nullptr);
    EXPECT_EQ(button(QStringLiteral("wendo-dictate-button")), nullptr) << "no microphone to tap while transcribing";

    transcript.complete(QStringLiteral("hello"));
    settle();
    EXPECT_EQ(text(), QStringLiteral("hi hello"));
    EXPECT_EQ(bar->field()->textCursor().position(), bar->field()->document()->characterCount() - 1);
    EXPECT_TRUE(bar->field()->hasFocus());
    EXPECT_FALSE(bar->transcribing());
    EXPECT_EQ(recorderStarts, 1);
    EXPECT_EQ(button(QStringLiteral("wendo-dictate-button"))->label(), QStringLiteral("Dictate a message"));
}

TEST_F(WendoControlPanelTest, ATranscriptForAnotherDraftKeyIsDroppedSilently)
{
    make();
    tap(QStringLiteral("wendo-dictate-button"));
    tap(QStringLiteral("wendo-dictate-button"));
    ASSERT_TRUE(bar->transcribing());
    inputs.draftKey = keyB;
    bar->setInputs(inputs);
    transcript.complete(QStringLiteral("hello"));
    settle();
    EXPECT_EQ(text(), QString());
    EXPECT_EQ(draft(keyA), QString());
    EXPECT_EQ(draft(keyB), QString());
    EXPECT_FALSE(ui.snacks->isShowing());
    EXPECT_FALSE(bar->transcribing());
}

TEST_F(WendoControlPanelTest, TheRecordedDictationSaysWhatWentWrong)
{
    struct Case
    {
        const char* name;
        RecorderStart start;
        std::optional<QString> file;
        std::optional<std::optional<QString>> answer; // none: the transcription fails
        QString notice;
    };
    const QString path = existingFile;
    const QList<Case> cases{
        {"denied", RecorderStart::denied, path, std::nullopt, QStringLiteral("Microphone permission is required to dictate.")},
        {"failed", RecorderStart::failed, path, std::nullopt,
         QStringLiteral("Unable to start recording. Check that a microphone is connected and not muted in this computer's sound settings.")},
        {"no file", RecorderStart::started, std::nullopt, std::nullopt, QStringLiteral("Could not transcribe that recording.")},
        {"missing file", RecorderStart::started, QStringLiteral("/tmp/gone.m4a"), std::nullopt,
         QStringLiteral("Could not transcribe that recording.")},
        {"no speech", RecorderStart::started, path, std::optional<QString>(),
         QStringLiteral("Nothing to transcribe \u2014 no clear speech in that.")},
        {"server error", RecorderStart::started, path, std::nullopt, QStringLiteral("Could not transcribe that recording.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.snacks->clear();
        transcript = Completer<std::optional<QString>>();
        recorderStart = c.start;
        recordedFile = c.file;
        make();
        tap(QStringLiteral("wendo-dictate-button"));
        if (c.start == RecorderStart::started) {
            tap(QStringLiteral("wendo-dictate-button"));
            if (c.answer)
                transcript.complete(*c.answer);
            else
                transcript.fail(std::runtime_error("502"));
            settle();
        }
        EXPECT_EQ(notice(), c.notice);
        EXPECT_EQ(text(), QString());
        EXPECT_FALSE(bar->recording());
        EXPECT_FALSE(bar->transcribing());
    }
}

// Enter while a live dictation listens finishes it first (the send area shows
// the ring), then submits the text with the dictated words.
TEST_F(WendoControlPanelTest, EnterWhileDictatingLiveFinishesFirstThenSubmits)
{
    liveAllowed = true;
    auto engine = std::make_shared<test::PhraseSpeechEngine>(QStringLiteral("dictated words"));
    deps.speechEngine = [engine] { return std::static_pointer_cast<LiveSpeechEngine>(engine); };
    Completer<QList<RunReplacement>> corrections;
    deps.correct = [corrections](QList<DictationRun>) -> QCoro::Task<QList<RunReplacement>> {
        auto waiting = corrections.task();
        co_return co_await std::move(waiting);
    };
    make();
    tap(QStringLiteral("wendo-dictate-button"));
    ASSERT_EQ(bar->dictation().state(), DictationState::listening);
    EXPECT_EQ(recorderStarts, 0);
    EXPECT_TRUE(bar->field()->hasFocus());
    ASSERT_TRUE(text().contains(QStringLiteral("dictated words")));

    press(Qt::Key_Return);
    EXPECT_TRUE(bar->finishing());
    EXPECT_NE(find(QStringLiteral("wendo-send-progress")), nullptr);
    EXPECT_EQ(find(QStringLiteral("wendo-dictate-button")), nullptr);
    press(Qt::Key_Return);
    EXPECT_TRUE(submitted.isEmpty());

    corrections.complete(QList<RunReplacement>{});
    settle();
    EXPECT_FALSE(bar->finishing());
    ASSERT_EQ(submitted.size(), 1);
    EXPECT_TRUE(submitted.first().contains(QStringLiteral("dictated words")));
}

// A correction of live dictation offers "Undo", which puts the heard words back.
TEST_F(WendoControlPanelTest, ACorrectedDictationCanBeUndone)
{
    liveAllowed = true;
    auto engine = std::make_shared<test::PhraseSpeechEngine>(QStringLiteral("dictated words"));
    deps.speechEngine = [engine] { return std::static_pointer_cast<LiveSpeechEngine>(engine); };
    deps.correct = [](QList<DictationRun> runs) -> QCoro::Task<QList<RunReplacement>> {
        QList<RunReplacement> fixed;
        for (const DictationRun& run : runs)
            fixed.append({run.id, QStringLiteral("Dictated words.")});
        co_return fixed;
    };
    make();
    tap(QStringLiteral("wendo-dictate-button"));
    ASSERT_EQ(bar->dictation().state(), DictationState::listening);
    EXPECT_EQ(button(QStringLiteral("wendo-dictate-button"))->label(), QStringLiteral("Stop dictating"));
    tap(QStringLiteral("wendo-dictate-button"));
    clock.advanceMs(LiveDictation::kFinishWaitMs);
    settle();
    EXPECT_EQ(text().trimmed(), QStringLiteral("Dictated words."));
    EXPECT_EQ(notice(), QStringLiteral("Dictation corrected"));
    auto* undo = ui.snacks->currentBar()->findChild<QPushButton*>(QStringLiteral("snackBarAction"));
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
    undo->click();
    clock.advanceMs(1000);
    settle();
    EXPECT_EQ(text().trimmed(), QStringLiteral("dictated words"));
}

TEST_F(WendoControlPanelTest, TheCaptureButtonsFollowTheLiveCapture)
{
    QStringList actions;
    inputs.onRecordMeeting = [&actions] { actions.append(QStringLiteral("record")); };
    inputs.onUploadRecording = [&actions] { actions.append(QStringLiteral("upload")); };
    make();
    EXPECT_EQ(button(QStringLiteral("wendo-record-screen-button")), nullptr);
    ASSERT_NE(button(QStringLiteral("wendo-record-button")), nullptr);
    EXPECT_EQ(button(QStringLiteral("wendo-record-button"))->label(), QStringLiteral("Record a meeting"));
    EXPECT_FALSE(button(QStringLiteral("wendo-record-button"))->isActive());
    EXPECT_NE(button(QStringLiteral("wendo-upload-button")), nullptr);

    bar->setCaptureLive(true);
    settle();
    WendoBarButton* record = button(QStringLiteral("wendo-record-button"));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->label(), QStringLiteral("Stop recording"));
    EXPECT_TRUE(record->isActive());
    EXPECT_EQ(record->iconColor(), currentTokens().color(ColorRole::Error));
    EXPECT_EQ(button(QStringLiteral("wendo-upload-button")), nullptr);
    tap(QStringLiteral("wendo-record-button"));
    EXPECT_EQ(actions, QStringList{QStringLiteral("record")});

    bar->setCaptureLive(false);
    settle();
    tap(QStringLiteral("wendo-upload-button"));
    EXPECT_EQ(actions, (QStringList{QStringLiteral("record"), QStringLiteral("upload")}));
}

TEST_F(WendoControlPanelTest, TheRecordScreenButtonCarriesTheAlphaTag)
{
    int screens = 0;
    inputs.onRecordScreen = [&screens] { ++screens; };
    make();
    WendoBarButton* screen = button(QStringLiteral("wendo-record-screen-button"));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->label(), QStringLiteral("Record screen"));
    EXPECT_TRUE(screen->hasAlphaTag());
    EXPECT_EQ(button(QStringLiteral("wendo-record-button")), nullptr);
    tap(QStringLiteral("wendo-record-screen-button"));
    EXPECT_EQ(screens, 1);
}

} // namespace
} // namespace tolvik
