#include "galleries/computers/execution_viewer_gallery.h"

#include "models/computers/terminal_run.h"
#include "screens/computers/execution_viewer.h"
#include "screens/computers/terminal_upload_queue.h"
#include "services/computers/terminal_session.h"
#include "services/computers/terminal_session_pool.h"
#include "terminal_emulator/core/terminal.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "widgets/computers/recording_player.h"
#include "widgets/computers/terminal_find_bar.h"
#include "widgets/computers/terminal_overlays.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// A still picture: time stands and no timer fires.
class ViewerGalleryTime final : public Clock, public Scheduler
{
public:
    Instant now() const override { return Instant::fromSeconds(1714557600); }
    qint64 monotonicMicros() const override { return 0; }
    TimerHandle singleShot(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
    TimerHandle periodic(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
};

QString viewerGalleryEsc(const char* rest)
{
    return QChar(0x1b) + QString::fromUtf8(rest);
}

QString viewerGalleryMark(const char* payload)
{
    return viewerGalleryEsc("]133;") + QString::fromUtf8(payload) + QChar(7);
}

// A build that fails, a test run and a listing, each behind a coloured prompt.
QString viewerGalleryOutput()
{
    const auto e = viewerGalleryEsc;
    const QString prompt = e("[1;32m") + QStringLiteral("ada@desk") + e("[0m:") + e("[1;34m") + QStringLiteral("~/app") + e("[0m$ ");
    QString out;
    out += viewerGalleryMark("A") + prompt + QStringLiteral("make\r\n") + viewerGalleryMark("C;cmdline_url=make");
    out += QStringLiteral("cc -c main.c\r\ncc -c parser.c\r\n") + e("[1;31merror:") + e("[0m expected ';' before '}' token\r\n");
    out += QStringLiteral("make: *** [Makefile:12: parser.o] Error 1\r\n") + viewerGalleryMark("D;2");
    out += viewerGalleryMark("A") + prompt + QStringLiteral("npm test\r\n") + viewerGalleryMark("C;cmdline_url=npm%20test");
    for (int i = 1; i <= 18; ++i)
        out += QStringLiteral("  ") + e("[32m\u2713") + e("[0m case ") + QString::number(i) + QStringLiteral(" passes (") + QString::number(i % 5 + 1)
            + QStringLiteral(" ms)\r\n");
    out += QStringLiteral("  ") + e("[31m\u2717") + e("[0m reports the error line (3 ms)\r\n");
    out += QStringLiteral("Tests: 18 passed, 1 failed, 19 total\r\n") + viewerGalleryMark("D;1");
    out += viewerGalleryMark("A") + prompt + QStringLiteral("ls\r\n") + viewerGalleryMark("C;cmdline_url=ls");
    out += QStringLiteral("Makefile  main.c  parser.c  package.json  src  https://example.org/docs.\r\n") + viewerGalleryMark("D;0");
    out += viewerGalleryMark("A") + prompt;
    return out;
}

TerminalPaneSource viewerGalleryPanes()
{
    TerminalPaneSource source;
    source.recording = [](QString) -> QCoro::Task<Recording> {
        Recording recording;
        recording.bytes = viewerGalleryOutput().toUtf8();
        recording.timing.append(TimingPoint{0, 1'714'557'600'000});
        recording.timing.append(TimingPoint{recording.bytes.size(), 1'714'557'640'000});
        co_return recording;
    };
    return source;
}

class ExecutionViewerGallery final : public QWidget
{
public:
    explicit ExecutionViewerGallery(ExecutionViewerGalleryLook look)
    {
        _pool = std::make_unique<TerminalSessionPool>(QStringLiteral("u1"), [this](const QString& executionId) {
            TerminalSessionContext context;
            context.executionId = executionId;
            context.userId = QStringLiteral("u1");
            context.scheduler = &_time;
            context.clock = &_time;
            context.deviceId = QStringLiteral("this-desk");
            return std::make_unique<TerminalSession>(std::move(context));
        });
        ExecutionViewerContext context;
        context.pool = _pool.get();
        context.clock = &_time;
        context.scheduler = &_time;
        context.panes = viewerGalleryPanes();
        context.timeline.events = [](QString, qint64) -> QCoro::Task<QList<ExecutionEvent>> { co_return QList<ExecutionEvent>(); };
        context.tell = [](const QString&, int) {};
        context.clipboard = {};
        ExecutionViewerOptions options;
        options.executionId = QStringLiteral("e1");
        options.onOpenThread = [](QString, std::optional<QString>, std::optional<QString>) -> QCoro::Task<void> { co_return; };
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        _viewer = new ExecutionViewer(std::move(options), std::move(context), this);
        column->addWidget(_viewer);
        resize(960, 560);

        TerminalSession& session = *_viewer->session();
        Json record{{"id", "e1"}, {"execution_run_id", "r1"}, {"computer_id", "desk"}, {"status", "user_controlling"},
                    {"controller_user_id", "u1"}};
        if (look == ExecutionViewerGalleryLook::replay)
            record = Json{{"id", "e1"}, {"execution_run_id", "r1"}, {"computer_id", "desk"}, {"status", "completed"}};
        if (look == ExecutionViewerGalleryLook::elsewhere)
            record = Json{{"id", "e1"}, {"execution_run_id", "r1"}, {"computer_id", "desk"}, {"status", "disconnected"},
                          {"controller_user_id", "u1"}, {"controller_viewer_id", "phone"}, {"controller_platform", "ios"}};
        session.setExecution(*TerminalExecution::fromJson(record));
        session.terminal().write(viewerGalleryOutput());
        ExecutionViewerStoreValues store;
        store.ports = {ListeningPort{3000, QStringLiteral("0.0.0.0"), QStringLiteral("node")}};
        _viewer->setStoreValues(store);
        _look = look;
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (_staged)
            return;
        _staged = true;
        // Once laid out: the overlays of the look.
        QTimer::singleShot(0, this, [this] {
            switch (_look) {
            case ExecutionViewerGalleryLook::live:
            case ExecutionViewerGalleryLook::elsewhere:
                break;
            case ExecutionViewerGalleryLook::find:
                _viewer->openFind();
                if (_viewer->findBar())
                    _viewer->findBar()->setQuery(QStringLiteral("error"));
                break;
            case ExecutionViewerGalleryLook::pinned:
                _viewer->jump(true);
                _viewer->jump(true);
                _viewer->openAsk();
                break;
            case ExecutionViewerGalleryLook::replay:
                _viewer->control(QStringLiteral("Replay this session"))->press();
                // Once loaded: two thirds of the way through.
                QTimer::singleShot(0, this, [this] {
                    if (RecordingPlayer* player = _viewer->player(); player && player->clock())
                        player->seek(27'000);
                });
                break;
            }
        });
    }

private:
    ViewerGalleryTime _time;
    std::unique_ptr<TerminalSessionPool> _pool;
    ExecutionViewer* _viewer = nullptr;
    ExecutionViewerGalleryLook _look = ExecutionViewerGalleryLook::live;
    bool _staged = false;
};

} // namespace

std::unique_ptr<QWidget> makeExecutionViewerGallery(ExecutionViewerGalleryLook look)
{
    return std::make_unique<ExecutionViewerGallery>(look);
}

} // namespace tolvik
