#include "galleries/computers/terminal_panes_gallery.h"

#include "core/computers/terminal_settings.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/computers/this_computer.h"
#include "terminal_emulator/ui/palette.h"
#include "widgets/computers/recording_player.h"
#include "widgets/computers/run_timeline.h"
#include "widgets/computers/terminal_changes.h"
#include "widgets/computers/terminal_files.h"
#include "widgets/computers/terminal_side_parts.h"

#include <QVBoxLayout>

namespace tolvik {

namespace {

QString panesGalleryEsc(const char* rest)
{
    return QChar(0x1b) + QString::fromUtf8(rest);
}

// A session of three commands: a build that fails, a test run, and a listing.
Recording panesGalleryRecording()
{
    const auto e = panesGalleryEsc;
    const auto mark = [&](const char* payload) -> QString { return e("]133;") + QString::fromUtf8(payload) + QChar(7); };
    const QString prompt = e("[1;32m") + QStringLiteral("ada@desk") + e("[0m:") + e("[1;34m") + QStringLiteral("~/app")
        + e("[0m$ ");
    QList<QString> chunks;
    chunks << mark("A") + prompt + QStringLiteral("make") + QStringLiteral("\r\n") + mark("C;cmdline_url=make");
    chunks << QStringLiteral("cc -c main.c\r\n") + e("[1;31merror:") + e("[0m expected ';' before '}'\r\n");
    chunks << mark("D;2") + mark("A") + prompt + QStringLiteral("npm test\r\n") + mark("C;cmdline_url=npm%20test");
    chunks << QStringLiteral("  ") + e("[32m✓") + e("[0m parses the header (4 ms)\r\n");
    chunks << QStringLiteral("  ") + e("[32m✓") + e("[0m keeps the last listing (2 ms)\r\n");
    chunks << QStringLiteral("Tests: 2 passed, 2 total\r\n") + mark("D;0");
    chunks << mark("A") + prompt + QStringLiteral("ls\r\n") + mark("C;cmdline_url=ls");
    chunks << QStringLiteral("Makefile  main.c  package.json  src\r\n") + mark("D;0") + mark("A") + prompt;
    Recording recording;
    qint64 at = 1'714'557'600'000;
    recording.timing.append(TimingPoint{0, at});
    for (const QString& chunk : chunks) {
        recording.bytes += chunk.toUtf8();
        at += 1400;
        recording.timing.append(TimingPoint{recording.bytes.size(), at});
    }
    return recording;
}

TerminalPaneSource panesGallerySource()
{
    TerminalPaneSource source;
    source.recording = [](QString) -> QCoro::Task<Recording> { co_return panesGalleryRecording(); };
    source.listFiles = [](QString, QString path) -> QCoro::Task<TerminalFolder> {
        TerminalFolder folder;
        if (path.isEmpty()) {
            folder.entries = {{QStringLiteral("src"), QStringLiteral("directory"), 0},
                              {QStringLiteral("node_modules"), QStringLiteral("link"), 0},
                              {QStringLiteral("Makefile"), QStringLiteral("file"), 812},
                              {QStringLiteral("main.c"), QStringLiteral("file"), 3'420},
                              {QStringLiteral("package.json"), QStringLiteral("file"), 1'180},
                              {QStringLiteral("build.log"), QStringLiteral("file"), 2'621'440},
                              {QStringLiteral("run.sock"), QStringLiteral("other"), 0}};
            folder.more = 12;
        }
        co_return folder;
    };
    source.readText = [](QString, QString path) -> QCoro::Task<TerminalFileText> {
        TerminalFileText text;
        text.name = terminalPathName(path);
        text.size = 3'420;
        text.text = QStringLiteral("#include <stdio.h>\n\n/* Prints its arguments, one a line. */\nint main(int argc, char** argv)\n{\n"
                                   "\tfor (int i = 1; i < argc; ++i)\n\t\tprintf(\"%s\\n\", argv[i]);\n\treturn 0\n}\n");
        co_return text;
    };
    source.diff = [](QString) -> QCoro::Task<TerminalDiff> {
        TerminalDiff diff;
        diff.folder = QStringLiteral("~/app");
        diff.sharedWith = 1;
        diff.diff = QStringLiteral(
            "diff --git a/src/parser.c b/src/parser.c\n"
            "index 3b18e51..a9c2f04 100644\n--- a/src/parser.c\n+++ b/src/parser.c\n"
            "@@ -10,6 +10,7 @@ static int header(const char* line)\n"
            "     if (!line)\n         return -1;\n-    return strlen(line);\n+    size_t n = strlen(line);\n"
            "+    return n > 80 ? 80 : (int)n;\n     }\n\\ No newline at end of file\n"
            "diff --git a/docs/guide.md b/docs/usage.md\nsimilarity index 92%\nrename from docs/guide.md\nrename to docs/usage.md\n"
            "@@ -1,3 +1,3 @@\n-# Guide\n+# Usage\n \n Run make first.\n"
            "diff --git a/test/header_test.c b/test/header_test.c\nnew file mode 100644\n--- /dev/null\n+++ b/test/header_test.c\n"
            "@@ -0,0 +1,4 @@\n+#include \"parser.h\"\n+\n+int main(void) { return header(\"x\") != 1; }\n+\n"
            "diff --git a/assets/logo.png b/assets/logo.png\nindex 1c2d3e4..5f6a7b8 100644\n"
            "Binary files a/assets/logo.png and b/assets/logo.png differ\n");
        co_return diff;
    };
    return source;
}

ExecutionSetupSource panesGalleryTimeline()
{
    ExecutionSetupSource source;
    source.events = [](QString, qint64) -> QCoro::Task<QList<ExecutionEvent>> {
        QList<ExecutionEvent> events;
        const auto add = [&](qint64 sequence, const char* type, qint64 atMs, Json payload) {
            ExecutionEvent event;
            event.sequence = sequence;
            event.eventType = QString::fromLatin1(type);
            event.createdAt = Instant::fromMillis(atMs);
            event.payload = std::move(payload);
            events.append(event);
        };
        add(1, "started", 1'714'557'600'000, Json{{"summary", "The shell started"}});
        add(2, "control_granted", 1'714'557'603'500, Json{{"summary", "Ada took the keyboard"}});
        add(3, "control_released", 1'714'557'608'000, Json{{"summary", "Ada handed the keyboard back"}});
        add(4, "completed", 1'714'557'612'000, Json{{"summary", "The session ended"}});
        co_return events;
    };
    return source;
}

// A still picture: time stands and no timer fires.
class PanesGalleryTime final : public Clock, public Scheduler
{
public:
    Instant now() const override { return Instant::fromSeconds(1714557600); }
    qint64 monotonicMicros() const override { return 0; }
    TimerHandle singleShot(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
    TimerHandle periodic(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
};

term::TerminalTheme panesGalleryTheme()
{
    const AppTokens& tokens = currentTokens();
    const QColor background = tokens.color(ColorRole::Background);
    const QColor ink = AppTokens::compositeOver(background, tokens.ink(90), tokens.ink(90).alphaF());
    return term::TerminalTheme::withStandardColors(ink, tokens.ink(20), ink, background);
}

class TerminalPanesGallery final : public QWidget
{
public:
    explicit TerminalPanesGallery(TerminalPanesGalleryLook look)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        switch (look) {
        case TerminalPanesGalleryLook::player: {
            auto* player = new RecordingPlayer(QStringLiteral("e1"), panesGallerySource(), panesGalleryTimeline(),
                                               panesGalleryTheme(),
                                               terminalTextStyle(Json::object(), AppleTypography::monoFontFamily()), _time,
                                               _time, this);
            column->addWidget(player, 1);
            player->seek(9'000);
            auto* under = new QWidget(this);
            auto* underColumn = new QVBoxLayout(under);
            underColumn->setContentsMargins(12, 0, 12, 12);
            auto* chips = new TerminalUploadChips(under);
            TerminalUpload waiting;
            waiting.id = 1;
            waiting.name = QStringLiteral("screenshot.png");
            TerminalUpload failed;
            failed.id = 2;
            failed.name = QStringLiteral("dump.tar.gz");
            failed.state = TerminalUploadState::failed;
            failed.error = QStringLiteral("The computer is busy");
            failed.retryable = true;
            chips->setUploads({waiting, failed}, false);
            underColumn->addWidget(chips);
            _thisComputer.mark(QStringLiteral("desk"));
            auto* ports = new PortLinks(_thisComputer, under);
            ports->setPorts({ListeningPort{3000, QStringLiteral("0.0.0.0"), QStringLiteral("node")},
                             ListeningPort{5173, QStringLiteral("127.0.0.1"), QStringLiteral("vite")}},
                            QStringLiteral("desk"), QStringLiteral("Ada's desk"));
            underColumn->addWidget(ports);
            underColumn->addWidget(new RunTimeline(QStringLiteral("e1"), panesGalleryTimeline(), under));
            column->addWidget(under);
            resize(820, 640);
            break;
        }
        case TerminalPanesGalleryLook::filesFolder:
        case TerminalPanesGalleryLook::filesText: {
            auto* files = new TerminalFiles(QStringLiteral("e1"), panesGallerySource(), this);
            column->addWidget(files);
            if (look == TerminalPanesGalleryLook::filesText)
                files->view(QStringLiteral("src/main.c"));
            resize(420, 520);
            break;
        }
        case TerminalPanesGalleryLook::changes: {
            column->addWidget(new TerminalChanges(QStringLiteral("e1"), QStringLiteral("a9c2f04:4:7:3"),
                                                  panesGallerySource(), this));
            resize(520, 640);
            break;
        }
        }
    }

    // The player goes before the time it reads.
    ~TerminalPanesGallery() override { qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)); }

private:
    PanesGalleryTime _time;
    ThisComputer _thisComputer;
};

} // namespace

std::unique_ptr<QWidget> makeTerminalPanesGallery(TerminalPanesGalleryLook look)
{
    return std::make_unique<TerminalPanesGallery>(look);
}

} // namespace tolvik
