#include "screens/document_editor/claude_session_panel.h"

#include "support/pump_until.h"
#include "support/test_session.h"
#include "widgets/common/snack_bar.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

Document sessionDocument(Json metadata)
{
    Document document;
    document.id = QStringLiteral("s1");
    document.title = QStringLiteral("Session");
    document.metadata = std::move(metadata);
    return document;
}

class ClaudeSessionPanelTest : public ::testing::Test
{
protected:
    ClaudeSessionCalls calls(bool shown = true)
    {
        ClaudeSessionCalls made;
        made.featureShown = shown;
        made.openTurns = [this](QPointer<QWidget>, QString id) -> QCoro::Task<void> {
            opened << id;
            if (openFails)
                throw std::runtime_error("offline");
            co_return;
        };
        made.downloadRawTranscript = [this](QString id) -> QCoro::Task<RawTranscript> {
            downloaded << id;
            if (downloadFails)
                throw std::runtime_error("offline");
            co_return RawTranscript{QByteArray("lines"), QStringLiteral("session.jsonl"), truncated};
        };
        made.save = [this](const QByteArray& bytes, const QString& name) {
            saved << name;
            EXPECT_EQ(bytes, QByteArray("lines"));
            return SavedFile{savePath, QStringLiteral("Downloads"), name};
        };
        made.notify = [this](QWidget*, const QString& text, SnackBarTone tone) { notices << qMakePair(text, tone); };
        return made;
    }

    test::TestProcessContext process;
    test::TestWindow window{process};
    QStringList opened;
    QStringList downloaded;
    QStringList saved;
    QList<QPair<QString, SnackBarTone>> notices;
    bool openFails = false;
    bool downloadFails = false;
    bool truncated = false;
    std::optional<QString> savePath = QStringLiteral("/tmp/session.jsonl");
};

TEST_F(ClaudeSessionPanelTest, EachKindShowsItsHeadingButtonsAndNote)
{
    struct Case
    {
        const char* name;
        Json metadata;
        QString heading;
        bool openTurns;
        bool raw;
        QString note;
    };
    const QString toolNote = QStringLiteral("Tolvik sees only the tool calls Codex made, not its conversation.");
    const Case cases[] = {
        {"raw transcript", Json{{"kind", "claude_session_raw"}}, QStringLiteral("Raw session transcript"), false, true, {}},
        {"summary", Json{{"kind", "claude_session"}, {"session", {{"client", "  "}}}},
         QStringLiteral("Claude Code session"), true, false, {}},
        {"summary with transcript",
         Json{{"kind", "claude_session"}, {"raw_transcript", {{"document_id", "r1"}}}},
         QStringLiteral("Claude Code session"), true, true, {}},
        {"tool log", Json{{"kind", "claude_session"}, {"session", {{"client", "Codex"}, {"capture", "tool_log"}}}},
         QStringLiteral("Codex \u00b7 tool calls"), false, false, toolNote},
        {"tool log with transcript",
         Json{{"kind", "claude_session"},
              {"session", {{"client", "Codex"}, {"capture", "tool_log"}}},
              {"raw_transcript", {{"document_id", "r1"}}}},
         QStringLiteral("Codex \u00b7 tool calls"), false, true, toolNote},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClaudeSessionPanel panel(window.state(), sessionDocument(c.metadata), QMargins(16, 8, 16, 8), calls());
        ASSERT_TRUE(panel.showsStrip());
        EXPECT_EQ(panel.headingText(), c.heading);
        EXPECT_EQ(panel.openTurnsButton() != nullptr, c.openTurns);
        EXPECT_EQ(panel.rawTranscriptButton() != nullptr, c.raw);
        EXPECT_EQ(panel.noteText(), c.note);
    }
}

TEST_F(ClaudeSessionPanelTest, OrdinaryPagesAndAClosedFeatureTakeNoSpace)
{
    ClaudeSessionPanel ordinary(window.state(), sessionDocument(Json::object()), QMargins(), calls());
    EXPECT_FALSE(ordinary.showsStrip());
    EXPECT_EQ(ordinary.sizeHint(), QSize(0, 0));
    ClaudeSessionPanel closed(window.state(), sessionDocument(Json{{"kind", "claude_session"}}), QMargins(),
                              calls(false));
    EXPECT_FALSE(closed.showsStrip());
    EXPECT_TRUE(closed.isHidden());
    EXPECT_EQ(closed.sizeHint(), QSize(0, 0));
}

TEST_F(ClaudeSessionPanelTest, TheTranscriptIsSavedAndEachOutcomeIsTold)
{
    ClaudeSessionPanel panel(window.state(), sessionDocument(Json{{"kind", "claude_session_raw"}}), QMargins(), calls());
    panel.downloadTranscript();
    ASSERT_TRUE(test::pumpUntil([&] { return !panel.downloading(); }));
    EXPECT_EQ(saved, QStringList{QStringLiteral("session.jsonl")});
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].first, QStringLiteral("Saved to Downloads"));
    EXPECT_EQ(notices[0].second, SnackBarTone::success);

    truncated = true;
    panel.downloadTranscript();
    ASSERT_TRUE(test::pumpUntil([&] { return notices.size() == 2; }));
    EXPECT_EQ(notices[1].first,
              QStringLiteral("Saved to Downloads. The session outgrew what is kept, so the file ends early."));

    savePath.reset(); // nothing written: nothing said
    panel.downloadTranscript();
    ASSERT_TRUE(test::pumpUntil([&] { return !panel.downloading() && downloaded.size() == 3; }));
    EXPECT_EQ(notices.size(), 2);

    downloadFails = true;
    panel.downloadTranscript();
    ASSERT_TRUE(test::pumpUntil([&] { return notices.size() == 3; }));
    EXPECT_EQ(notices[2], qMakePair(QStringLiteral("Couldn't download the raw transcript."), SnackBarTone::failure));
    EXPECT_TRUE(panel.rawTranscriptButton()->interactionEnabled());
}

TEST_F(ClaudeSessionPanelTest, OpeningTheTurnsOpensTheDiscussionAndAFailureIsTold)
{
    ClaudeSessionPanel panel(window.state(), sessionDocument(Json{{"kind", "claude_session"}}), QMargins(), calls());
    panel.openTurns();
    ASSERT_TRUE(test::pumpUntil([&] { return !panel.opening(); }));
    EXPECT_EQ(opened, QStringList{QStringLiteral("s1")});
    EXPECT_TRUE(notices.isEmpty());

    openFails = true;
    panel.openTurns();
    ASSERT_TRUE(test::pumpUntil([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices[0].first, QStringLiteral("Couldn't open the session. Check your connection."));
    EXPECT_FALSE(panel.opening());
}

} // namespace
} // namespace tolvik
