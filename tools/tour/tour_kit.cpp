#include "tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/window/main_window.h"
#include "app_bootstrap/tolvik_app.h"
#include "core/layout/navigation_items.h"
#include "core/theme/theme_pack.h"
#include "core/theme/theme_pack_registry.h"
#include "dev_backend.h"
#include "store.h"
#include "providers/auth/auth_notifier.h"
#include "providers/features/build_channel_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "services/gateway/chat_gateway.h"
#include "services/session/account_session.h"
#include "providers/teams/invite_follow.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/views/room/live_meeting_frame.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/chat_list/chat_list_item.h"
#include "widgets/common/snack_bar.h"
#include "widgets/ui/widget_of.h"
#include "widgets/routing/router_view.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotimer.h>

#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <QPixmap>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>


void tourPrint(const QString& line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void tourPrintError(const QString& line)
{
    std::fputs(("tolvik-tour: " + line).toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}


TourLogState& tourLog()
{
    static TourLogState state;
    return state;
}

void tourMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const char* level = "debug";
    bool keep = false;
    switch (type) {
    case QtDebugMsg: level = "debug"; break;
    case QtInfoMsg: level = "info"; break;
    case QtWarningMsg: level = "warning"; keep = true; break;
    case QtCriticalMsg: level = "critical"; keep = true; break;
    case QtFatalMsg: level = "fatal"; keep = true; break;
    }
    const QString category = context.category ? QString::fromLatin1(context.category) : QString();
    const QString tagged = (category.isEmpty() || category == QLatin1String("default") ? QString() : "[" + category + "] ")
                           + message;
    TourLogState& log = tourLog();
    {
        QMutexLocker lock(&log.mutex);
        if (log.file) {
            const QString line = QStringLiteral("%1 %2 %3\n").arg(log.clock.elapsed(), 7).arg(QLatin1String(level), tagged);
            log.file->write(line.toUtf8());
            log.file->flush();
        }
        if (keep)
            log.warnings.append(QLatin1String(level) + ": " + tagged);
    }
    // Work that outlives its database (a read after the app closed it at quit or sign-out) fails
    // the run through the test's output, whichever step or teardown it came in.
    if (message.contains(QLatin1String("the database is closed")))
        std::fputs(("tour: read after its database closed: " + tagged + "\n").toLocal8Bit().constData(), stderr);
    if (type == QtFatalMsg) {
        std::fputs(("fatal: " + tagged + "\n").toLocal8Bit().constData(), stderr);
        std::abort();
    }
}

// A line of the tour's own in the log, beside the app's messages.
void tourLogLine(const QString& text)
{
    TourLogState& log = tourLog();
    QMutexLocker lock(&log.mutex);
    if (log.file) {
        log.file->write(QStringLiteral("%1 tour %2\n").arg(log.clock.elapsed(), 7).arg(text).toUtf8());
        log.file->flush();
    }
}

QStringList tourTakeWarnings()
{
    TourLogState& log = tourLog();
    QMutexLocker lock(&log.mutex);
    QStringList taken;
    taken.swap(log.warnings);
    return taken;
}

namespace {

// The answer's object with a padding string first, so a reader walks past it to every key; a list
// with a padding row first, one no reader knows.
void tourPadAnswer(tolvik::HttpResponse& response, qint64 bytes, qint64 bound)
{
    const QByteArray trimmed = response.body.trimmed();
    const bool object = trimmed.startsWith('{') && trimmed.endsWith('}');
    const bool list = trimmed.startsWith('[') && trimmed.endsWith(']');
    if (response.bodyTruncated || (!object && !list))
        return;
    const QByteArray rest = trimmed.mid(1).trimmed();
    const bool empty = rest == (object ? "}" : "]");
    QByteArray padded;
    padded.reserve(bytes + trimmed.size() + 24);
    padded += object ? "{\"tour_pad\":\"" : "[{\"tour_pad\":\"";
    padded.append(bytes, 'x');
    padded += object ? QByteArray("\"") : QByteArray("\"}");
    padded += empty ? rest : QByteArray(",") + rest;
    if (bound > 0 && padded.size() > bound) {
        padded.truncate(bound);
        response.bodyTruncated = true;
    }
    response.body = std::move(padded);
}

} // namespace

QCoro::Task<tolvik::HttpResponse> TourTransport::send(tolvik::HttpRequest request)
{
    const QString what = QString::fromLatin1(request.method) + u' ' + request.url.path();
    const quint64 id = ++_nextId;
    _inFlight.insert(id, what);
    const SpellStamp sent = spellStamp();
    _stamps.insert(id, sent);
    _sent << what;
    ++_started;
    touch();
    if (onStarted)
        onStarted(what);
    if (linkCut) {
        finish(id);
        tourLogLine(QStringLiteral("http %1 -> refused, the link is cut").arg(what));
        // QNetworkReply::ConnectionRefusedError
        throw tolvik::TransportError(tolvik::TransportErrorKind::ConnectionRefused, true,
                                     QStringLiteral("Connection refused"), 1, request.url);
    }
    try {
        const qint64 bound = request.maxBodyBytes;
        auto reply = tolvik::HttpTransport::send(std::move(request));
        tolvik::HttpResponse response = co_await std::move(reply);
        if (padAnswersBytes > 0)
            tourPadAnswer(response, padAnswersBytes, bound);
        finish(id);
        tourLogLine(QStringLiteral("http %1 -> %2").arg(what).arg(response.status));
        if (response.status >= 400)
            _problems.append(what + QStringLiteral(" -> ") + QString::number(response.status));
        else
            _answered << what;
        co_return response;
    } catch (const std::exception& error) {
        finish(id);
        tourLogLine(QStringLiteral("http %1 -> %2").arg(what, QString::fromUtf8(error.what())));
        (outDuringSpell(sent) ? _unreached : _problems).append(what + QStringLiteral(" -> ") + QString::fromUtf8(error.what()));
        throw;
    }
}

bool TourTransport::spellRequestsOut() const
{
    for (const SpellStamp& sent : _stamps)
        if (outDuringSpell(sent))
            return true;
    return false;
}

bool tourCutLink(TourContext& context, bool cut)
{
    if (!context.transport || !context.backend)
        return false;
    const std::optional<tolvik::devbackend::UserRecord> me = context.backend->store().userByEmail(context.email);
    if (!me)
        return false;
    context.transport->linkCut = cut;
    if (cut) {
        context.backendAway = true;
        context.backend->cutLinkOf(me->id);
    } else {
        context.backend->mendLinks();
        context.backendAway = false;
    }
    tourLogLine(cut ? QStringLiteral("the link to the stand-in is cut") : QStringLiteral("the link to the stand-in is mended"));
    return true;
}

// "/settings/workspace" -> "settings-workspace"; "/" -> "root".
QString tourSlug(const QString& route)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9]+"));
    QString slug = route;
    slug.replace(unsafe, QStringLiteral("-"));
    while (slug.startsWith(u'-'))
        slug.remove(0, 1);
    while (slug.endsWith(u'-'))
        slug.chop(1);
    return slug.isEmpty() ? QStringLiteral("root") : slug.toLower();
}

QCoro::Task<bool> tourWaitUntil(std::function<bool()> done, int capMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > capMs)
            co_return false;
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(25));
        co_await std::move(pause);
    }
    co_return true;
}

QCoro::Task<bool> tourWaitThenRest(std::function<bool()> shown)
{
    auto wait = tourWaitUntil(std::move(shown), kTourShowCapMs);
    const bool held = co_await std::move(wait);
    auto rest = QCoro::sleepFor(std::chrono::milliseconds(kTourMotionMs));
    co_await std::move(rest);
    co_return held;
}

QWidget* tourVisibleChild(QWidget* root, const QString& name)
{
    if (!root)
        return nullptr;
    const auto found = root->findChildren<QWidget*>(name);
    for (QWidget* widget : found) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

QList<tolvik::MessageBubble*> tourBubblesOnScreen(QWidget* root)
{
    QList<tolvik::MessageBubble*> shown;
    if (!root)
        return shown;
    for (tolvik::MessageBubble* bubble : root->findChildren<tolvik::MessageBubble*>())
        if (bubble->isVisible())
            shown.append(bubble);
    std::stable_sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) {
        return a->mapToGlobal(QPoint(0, 0)).y() < b->mapToGlobal(QPoint(0, 0)).y();
    });
    return shown;
}

QLineEdit* tourEditorIn(QWidget* field)
{
    if (!field)
        return nullptr;
    if (auto* line = qobject_cast<QLineEdit*>(field))
        return line;
    return field->findChild<QLineEdit*>();
}

QString tourLabelTexts(QWidget* root)
{
    QStringList texts;
    if (root) {
        for (QLabel* label : root->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().trimmed().isEmpty())
                texts << label->text().trimmed();
        }
    }
    return texts.join(QStringLiteral(" / "));
}

// The named widgets on show, to say where a wait got stuck.
QString tourShownWidgets(QWidget* root)
{
    QStringList names;
    if (root) {
        for (QWidget* widget : root->findChildren<QWidget*>()) {
            if (widget->isVisible() && !widget->objectName().isEmpty())
                names << widget->objectName();
        }
    }
    return QStringLiteral("on show: ") + (names.isEmpty() ? QStringLiteral("nothing named") : names.join(QStringLiteral(", ")));
}

tolvik::TolvikApp* tourRootView(TourContext& context)
{
    tolvik::MainWindow* window = context.application->mainWindow();
    return window ? window->findChild<tolvik::TolvikApp*>() : nullptr;
}

QString tourLocation()
{
    tolvik::RouterView* router = tolvik::TolvikApp::routerHandle();
    return router ? router->currentLocation() : QString();
}

// Written through libpng with no row filter and zlib's level 1: Qt's writer lets libpng try all
// five filters on every row, which made a picture cost three times as much CPU, for files of
// about the same size (window pictures are mostly flat colour).
bool tourSavePng(const QImage& source, const QString& file)
{
    if (source.isNull())
        return false;
    const bool alpha = source.hasAlphaChannel();
    const QImage image = source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    std::FILE* out = std::fopen(QFile::encodeName(file).constData(), "wb");
    if (!out)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    volatile bool written = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, out);
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                     alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        png_write_info(png, info);
        for (int y = 0; y < image.height(); ++y)
            png_write_row(png, image.constScanLine(y));
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        QFile::remove(file);
        return false;
    }
    // Nothing else reads the pictures back, so a run's first one is read here: a writer that made
    // files no viewer shows would otherwise pass unseen.
    static bool readBack = false;
    if (!readBack) {
        readBack = true;
        if (QImage(file).convertToFormat(image.format()) != image)
            qWarning("tour: the picture %s does not read back as it was written", qPrintable(file));
    }
    return true;
}

bool tourSavePng(const QPixmap& shot, const QString& file)
{
    return !shot.isNull() && tourSavePng(shot.toImage(), file);
}

// Captures the window as NN-<name>.png and reports the step: the file, where the
// router stands, the warnings logged and the failed requests since the last step.
void tourCapture(TourContext& context, const QString& name, const QString& note, QWidget* target)
{
    const int number = ++context.step;
    tourLogLine(QStringLiteral("capture %1 %2 at %3").arg(number).arg(name, tourLocation()));
    const QString file = QDir(context.options.outDir)
                             .filePath(context.prefix
                                       + QStringLiteral("%1-%2.png").arg(number, 2, 10, QLatin1Char('0')).arg(name));
    QWidget* window = target ? target : context.application->mainWindow();
    QString saved;
    if (window) {
        QElapsedTimer held;
        held.start();
        QCoreApplication::sendPostedEvents();
        const QPixmap shot = window->grab();
        if (tourSavePng(shot, file))
            saved = file;
        context.captureHeldNs += held.nsecsElapsed();
    }
    const int requests = context.transport->started() - context.requestsSeen;
    context.requestsSeen = context.transport->started();
    const int served = context.backendRequests - context.backendSeen;
    context.backendSeen = context.backendRequests;
    tourPrint(QStringLiteral("%1 %2  at %3  %4  (%5 requests, %6 served)")
                  .arg(number, 2, 10, QLatin1Char('0'))
                  .arg(name, tourLocation().isEmpty() ? QStringLiteral("(no router)") : tourLocation(),
                       saved.isEmpty() ? QStringLiteral("(capture failed)") : saved)
                  .arg(requests)
                  .arg(served));
    if (saved.isEmpty()) {
        tourPrintError(QStringLiteral("could not write %1").arg(file));
        context.failed = true;
    }
    if (!note.isEmpty())
        tourPrint(QStringLiteral("   note: ") + note);
    tourReportFaults(context, name);
}

bool tourIsPlatformNoise(const QString& warning)
{
    // The offscreen platform refuses what only a real window system does (the web engine finds
    // no GPU there and draws in software); and a machine without a sound server says so once
    // when the first player looks for one. Without a GPU, video frames turn into pictures on the
    // processor, which Qt Multimedia says once.
    static const QStringList noise{QStringLiteral("This plugin does not support"),
                                   QStringLiteral("No suitable graphics backend found"),
                                   QStringLiteral("No RHI backend. Using CPU conversion."),
                                   QStringLiteral("PulseAudioService: pa_context_connect() failed"),
                                   QStringLiteral("No audio device detected")};
    for (const QString& text : noise)
        if (warning.contains(text))
            return true;
    return false;
}

namespace {

// Widgets shown as windows of their own (a control shown before it has a parent
// flashes up as a stray window on a desktop and takes the activation).
class TourStrayWindows final : public QObject
{
public:
    QStringList taken;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWidget* const widget = event->type() == QEvent::Show ? tolvik::widgetOf(watched) : nullptr;
        if (widget) {
            const Qt::WindowType type = widget->windowType();
            // Tool windows are made as such on purpose (the meeting cards), and so are sub-windows
            // (the tracker window), which carry their window id.
            if (widget->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Dialog && type != Qt::Tool
                && !qobject_cast<tolvik::MainWindow*>(widget) && !widget->property("subWindowId").isValid())
                taken << QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName();
        }
        return false;
    }
};

TourStrayWindows& tourStrayWindows()
{
    static TourStrayWindows* windows = [] {
        auto* made = new TourStrayWindows;
        qApp->installEventFilter(made);
        return made;
    }();
    return *windows;
}

} // namespace

void tourWatchWindows()
{
    tourStrayWindows();
}

TourSnackWatch::TourSnackWatch(std::function<void(tolvik::SnackBar*)> onShown) : _onShown(std::move(onShown))
{
    for (QWidget* top : QApplication::topLevelWidgets())
        for (tolvik::SnackBar* bar : top->findChildren<tolvik::SnackBar*>(QStringLiteral("snackBar")))
            if (bar->isVisible())
                take(bar);
    qApp->installEventFilter(this);
}

TourSnackWatch::~TourSnackWatch()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool TourSnackWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show)
        if (auto* bar = qobject_cast<tolvik::SnackBar*>(watched); bar && bar->objectName() == QLatin1String("snackBar"))
            take(bar);
    return false;
}

void TourSnackWatch::take(tolvik::SnackBar* bar)
{
    const auto* label = bar->findChild<QLabel*>(QStringLiteral("snackBarText"));
    const QString text = label ? label->text() : QString();
    const QPushButton* action = bar->actionButton();
    const QString shown = text + (action ? QStringLiteral(" [") + action->text() + u']' : QString());
    if (!_texts.contains(text))
        _texts << text;
    if (!_shown.contains(shown))
        _shown << shown;
    if (_onShown)
        QTimer::singleShot(0, this, [this, held = QPointer<tolvik::SnackBar>(bar)] {
            if (held && held->isVisible())
                _onShown(held.data());
        });
}

namespace {

// Judges the stand-in's answers since the last step; answers the transport's problems ("METHOD
// path -> status") the record judged instead, so a known gap fails nothing.
QSet<QString> tourJudgeContract(TourContext& context, const QString& step)
{
    QSet<QString> judged;
    if (!context.contract)
        return judged;
    const QList<tolvik::devbackend::ContractRequest>& requests = context.contract->requests();
    for (; context.contractJudged < requests.size(); ++context.contractJudged) {
        const tolvik::devbackend::ContractRequest& request = requests[context.contractJudged];
        const QStringList gaps = request.gaps();
        for (const QString& gap : gaps) {
            // A key the service ignores on purpose is no gap; each other gap is told once, at the
            // step that first met it.
            if (context.contractAllowed.ignores(gap) || context.contractGapsMet.contains(gap))
                continue;
            context.contractGapsMet.insert(gap);
            const bool known = context.contractAllowed.allows(gap);
            tourPrint((known ? QStringLiteral("   contract (known): ") : QStringLiteral("   contract: ")) + gap
                      + (request.fault.isEmpty() ? QString() : QStringLiteral(" (") + request.fault + u')'));
            if (!known && context.options.strict)
                context.faults << step + QStringLiteral(": contract ") + gap;
        }
        // A write that told no other client is a fault unless the list says why it tells no one.
        if (request.untoldWrite()) {
            const QString route = request.routeLine();
            const QString gap = route + QStringLiteral(" told no one");
            if (context.contractAllowed.tellsNoOne(route)) {
                context.contractUntoldMet.insert(route);
            } else if (!context.contractGapsMet.contains(gap)) {
                context.contractGapsMet.insert(gap);
                const bool known = context.contractAllowed.allows(gap);
                tourPrint((known ? QStringLiteral("   contract (known): ") : QStringLiteral("   contract: ")) + gap);
                if (!known && context.options.strict)
                    context.faults << step + QStringLiteral(": contract ") + gap;
            }
        }
        if (request.status >= 500 || (request.route.isEmpty() && request.status >= 400))
            judged.insert(QString::fromLatin1(request.method) + u' ' + request.path + QStringLiteral(" -> ")
                          + QString::number(request.status));
        else if (request.status >= 400
                 && context.contractAllowed.allows(request.routeLine() + u' ' + QString::number(request.status)))
            judged.insert(QString::fromLatin1(request.method) + u' ' + request.path + QStringLiteral(" -> ")
                          + QString::number(request.status));
    }
    return judged;
}

} // namespace

void tourReportContract(const TourContext& context)
{
    if (!context.contract)
        return;
    for (const QString& line : context.contract->summary())
        tourPrint(line);
    QStringList met(context.contractGapsMet.cbegin(), context.contractGapsMet.cend());
    met.sort();
    QFile file(QDir(context.options.outDir).filePath(QStringLiteral("contract-gaps.txt")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        file.write((met.join(u'\n') + (met.isEmpty() ? QString() : QStringLiteral("\n"))).toUtf8());
    // The listed writes that told no one, for scripts/check-contract to name the lines no run meets.
    QStringList untold(context.contractUntoldMet.cbegin(), context.contractUntoldMet.cend());
    untold.sort();
    QFile untoldFile(QDir(context.options.outDir).filePath(QStringLiteral("contract-untold.txt")));
    if (untoldFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        untoldFile.write((untold.join(u'\n') + (untold.isEmpty() ? QString() : QStringLiteral("\n"))).toUtf8());
}

void tourReportFaults(TourContext& context, const QString& step)
{
    const QSet<QString> judged = tourJudgeContract(context, step);
    QStringList strays;
    strays.swap(tourStrayWindows().taken);
    strays.removeDuplicates();
    for (const QString& stray : strays) {
        tourPrint(QStringLiteral("   stray window: ") + stray);
        if (context.options.strict)
            context.faults << step + QStringLiteral(": stray window ") + stray;
    }
    // While a journey keeps the stand-in stopped, what the app logs of requests that cannot
    // connect is what being offline is. A spell's own requests still out (their failures come on a
    // later turn than the stand-in's start) keep the next judgement away too.
    const bool away = context.backendAway.now || context.backendAway.sinceJudged;
    context.backendAway.sinceJudged = context.backendAway.now || context.transport->spellRequestsOut();
    QStringList warnings = tourTakeWarnings();
    warnings.removeDuplicates();
    for (const QString& warning : warnings) {
        tourPrint((away ? QStringLiteral("   (away) ") : QStringLiteral("   ")) + warning);
        if (context.options.strict && !away && !tourIsPlatformNoise(warning))
            context.faults << step + QStringLiteral(": ") + warning;
    }
    // A request that got no answer is the spell's when it was out during one, whenever its failure
    // came; one sent and ended with the stand-in up is a fault, a spell in the same step or not.
    // An answer with a status cannot come from a stand-in that is away.
    static const QRegularExpression answered(QStringLiteral(" -> \\d{3}$"));
    QStringList unreached;
    QStringList problems = context.transport->takeProblems(&unreached);
    if (context.backendAway.told && away) {
        // A told spell begins here a little after it began at the stand-in.
        for (qsizetype i = problems.size() - 1; i >= 0; --i)
            if (!answered.match(problems.at(i)).hasMatch())
                unreached.append(problems.takeAt(i));
    }
    unreached.removeDuplicates();
    for (const QString& problem : unreached)
        tourPrint(QStringLiteral("   http (away): ") + problem);
    problems.removeDuplicates();
    for (const QString& problem : problems) {
        tourPrint(QStringLiteral("   http: ") + problem);
        if (context.options.strict && !context.expectedHttp.contains(problem) && !judged.contains(problem))
            context.faults << step + QStringLiteral(": http ") + problem;
    }
    if (!context.faults.isEmpty())
        context.failed = true;
}

// Waits until no request has been in flight for a moment, at most settleMs.
// Returns a note when the page did not settle in time.
QCoro::Task<QString> tourSettle(TourContext& context)
{
    TourTransport* transport = context.transport;
    const int cap = context.options.settleMs;
    QElapsedTimer since;
    since.start();
    auto quiet = tourWaitUntil([transport] { return transport->idleMs() >= kTourQuietMs; }, cap);
    const bool settled = co_await std::move(quiet);
    if (settled) {
        // A quiet network can come before the page's own transitions have ended.
        const qint64 rest = kTourMotionMs - since.elapsed();
        if (rest > 0) {
            auto pause = QCoro::sleepFor(std::chrono::milliseconds(rest));
            co_await std::move(pause);
        }
        co_return QString();
    }
    co_return QStringLiteral("did not settle within %1 ms; in flight: %2")
        .arg(cap)
        .arg(transport->inFlight().join(QStringLiteral(", ")));
}

QCoro::Task<bool> tourSignIn(TourContext& context)
{
    tolvik::MainWindow* window = context.application->mainWindow();
    QWidget* screen = tourVisibleChild(window, QStringLiteral("authScreen"));
    QLineEdit* email = tourEditorIn(tourVisibleChild(screen, QStringLiteral("authEmailField")));
    QLineEdit* password = tourEditorIn(tourVisibleChild(screen, QStringLiteral("authPasswordField")));
    QWidget* submit = tourVisibleChild(screen, QStringLiteral("authSubmitButton"));
    if (!email || !password || !submit) {
        tourPrintError(QStringLiteral("the sign-in screen lacks %1")
                           .arg(!email      ? QStringLiteral("authEmailField")
                                : !password ? QStringLiteral("authPasswordField")
                                            : QStringLiteral("authSubmitButton")));
        co_return false;
    }
    // Typed key by key and clicked, as a person would.
    email->setFocus();
    QTest::keyClicks(email, context.email);
    password->setFocus();
    QTest::keyClicks(password, context.password);
    QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());

    QPointer<QWidget> authScreen(screen);
    auto left = tourWaitUntil(
        [authScreen] {
            const QString location = tourLocation();
            if (!location.isEmpty() && location != QLatin1String("/auth"))
                return true;
            return tourVisibleChild(authScreen, QStringLiteral("authErrorBanner")) != nullptr;
        },
        kTourSignInCapMs);
    const bool moved = co_await std::move(left);
    if (QWidget* banner = tourVisibleChild(authScreen, QStringLiteral("authErrorBanner"))) {
        tourCapture(context, QStringLiteral("sign-in-failed"), tourLabelTexts(banner));
        tourPrintError(QStringLiteral("sign-in failed: ") + tourLabelTexts(banner));
        co_return false;
    }
    if (!moved) {
        tourCapture(context, QStringLiteral("sign-in-timeout"), {});
        tourPrintError(QStringLiteral("sign-in did not finish within %1 s").arg(kTourSignInCapMs / 1000));
        co_return false;
    }

    auto shell = tourWaitUntil(
        [] {
            const QString location = tourLocation();
            return !location.isEmpty() && location != QLatin1String("/auth")
                   && location != QLatin1String("/post-login-sync");
        },
        kTourSyncCapMs);
    const bool arrived = co_await std::move(shell);
    if (!arrived) {
        tourCapture(context, QStringLiteral("post-login-sync-timeout"), {});
        tourPrintError(QStringLiteral("the post-login sync did not reach the app within %1 s").arg(kTourSyncCapMs / 1000));
        co_return false;
    }
    co_return true;
}

// The window's rail row that leads to `route`, when the rail shows one.
QWidget* tourRailRowFor(const QString& route)
{
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<tolvik::MainWindow*>(top))
                window = top;
    }
    if (!window)
        return nullptr;
    QString key;
    if (route == QLatin1String("/settings")) {
        key = QStringLiteral("rail_settings");
    } else {
        const tolvik::NavLabels& labels = tolvik::ThemePackRegistry::instance().current().navLabels();
        for (const tolvik::NavigationItem& item : tolvik::railNavigationItems(labels))
            if (item.route == route)
                key = QStringLiteral("rail_") + item.feature;
    }
    if (key.isEmpty())
        return nullptr;
    for (QWidget* row : window->findChildren<QWidget*>(key))
        if (row->isVisible())
            return row;
    return nullptr;
}

// Takes the pointer off the rail, as a user does after a tap, so it folds back.
void tourRestPointer()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QWidget* rail : top->findChildren<QWidget*>(QStringLiteral("primaryRail"))) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(rail, &leave);
        }
    }
}

// Switches sections the way a user does: a tap on the rail's row when the
// rail has one for the route, else the address itself, entered as a link
// enters it (choosing the section the rail would have chosen).
QString tourOpen(tolvik::TolvikApp& root, const QString& route)
{
    if (QWidget* row = tourRailRowFor(route)) {
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        return QStringLiteral("by the rail");
    }
    std::optional<QString> section;
    for (const tolvik::NavigationItem& item : tolvik::railNavigationItems(tolvik::NavLabels{}))
        if (item.route == route)
            section = item.feature;
    root.enterLocation(route, section);
    return QStringLiteral("by address");
}

// A demo room opened as a user opens it from the list: its transcript at "/chats".
QCoro::Task<void> tourTranscript(TourContext& context, QString roomName, QString capture)
{
    // The stand-in names the room even before the room list has loaded it.
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user =
        state ? state->read(tolvik::authProvider).state().user : std::optional<tolvik::User>();
    std::optional<tolvik::devbackend::RoomRecord> found;
    if (context.backend && user) {
        for (const tolvik::devbackend::RoomRecord& room : context.backend->store().roomsOfUser(user->id))
            if (room.name == roomName)
                found = room;
    }
    if (!found) {
        tourCapture(context, capture, QStringLiteral("the demo room is not listed"));
        context.failed = true;
        co_return;
    }
    auto opened = tourOpenRoom(context, found->id, found->teamId, capture);
    if (!co_await std::move(opened))
        context.failed = true;
}

QWidget* tourChatListRowOf(QWidget* window, const QString& roomId)
{
    for (QWidget* widget : window->findChildren<QWidget*>(roomId))
        if (auto* item = dynamic_cast<tolvik::ChatListItem*>(widget); item && item->isVisible())
            return item->row();
    return nullptr;
}

namespace {

// The open room shows its transcript: the list with rows, or the empty state of a room without
// messages; a skeleton still up means it has not loaded.
bool tourTranscriptShown(QWidget* window)
{
    auto* list = qobject_cast<tolvik::MessageListView*>(tourVisibleChild(window, QStringLiteral("messageList")));
    QString area;
    for (auto* screen : window->findChildren<tolvik::ChatDetailScreen*>())
        if (screen->isVisible())
            area = screen->areaShowing();
    return area == QLatin1String("empty")
           || (list && list->showing() == QLatin1String("list") && list->plan().rows.size() > 0);
}

} // namespace

QCoro::Task<bool> tourOpenRoom(TourContext& context, QString roomId, QString teamId, QString capture)
{
    QPointer<tolvik::RouterView> router(tolvik::TolvikApp::routerHandle());
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!router || !state) {
        tourPrintError(QStringLiteral("no router to open a room with"));
        co_return false;
    }
    // The sidebar lists the active workspace's rooms; earlier steps (or the workspace the sign-in
    // opened) may have left another one active. A room of no team is in the personal space.
    QString workspace = teamId.isEmpty() ? QStringLiteral("personal") : teamId;
    co_await tolvik::activateWorkspace(*state, std::move(workspace));
    // Opened by clicking its row in the conversations sidebar.
    router->go(QStringLiteral("/chats"));
    QWidget* shell = context.application->mainWindow();
    auto rowFor = [shell, roomId] { return tourChatListRowOf(shell, roomId); };
    auto listed = tourWaitUntil([rowFor] { return rowFor() != nullptr; }, kTourShowCapMs);
    if (!co_await std::move(listed)) {
        tourCapture(context, capture, QStringLiteral("the room has no row in the sidebar"));
        tourPrintError(QStringLiteral("%1: the room %2 has no row in the sidebar").arg(capture, roomId));
        co_return false;
    }
    QPointer<QWidget> row(rowFor());
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    tourRestPointer();
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    QPointer<QWidget> window(context.application->mainWindow());
    // On a narrow window a room with a live recording opens framed as the meeting, on its
    // notepad: its Chat button shows the transcript, as a person taps it.
    if (window)
        for (auto* frame : window->findChildren<tolvik::LiveMeetingFrame*>())
            if (frame->isVisible() && frame->view() != tolvik::LiveMeetingFrame::View::chat)
                if (QWidget* chat = tourVisibleChild(frame, QStringLiteral("live_meeting_chat"))) {
                    QTest::mouseClick(chat, Qt::LeftButton, {}, chat->rect().center());
                    tourRestPointer();
                }
    // The network can be quiet before the room's cached rows are read and laid out (a loaded
    // machine reads them late): the transcript is waited for, not looked at once.
    auto transcript = tourWaitUntil([window] { return window && tourTranscriptShown(window); },
                                    context.options.settleMs);
    const bool shown = co_await std::move(transcript);
    tourCapture(context, capture, shown ? note : QStringLiteral("the transcript did not show"));
    if (!shown)
        tourPrintError(QStringLiteral("%1: the transcript of %2 did not show").arg(capture, roomId));
    co_return shown;
}

std::optional<TourRoom> tourDemoRoom(TourContext& context, const QString& journey, const QString& name)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    const std::optional<tolvik::User> user =
        state ? state->read(tolvik::authProvider).state().user : std::optional<tolvik::User>();
    if (!user || !context.backend) {
        tourPrintError(journey + QStringLiteral(": nobody is signed in"));
        return std::nullopt;
    }
    std::optional<TourRoom> found;
    for (const tolvik::devbackend::RoomRecord& room : context.backend->store().roomsOfUser(user->id))
        if (room.name == name)
            found = TourRoom{room.id, room.teamId};
    if (!found)
        tourPrintError(QStringLiteral("%1: the demo workspace has no \"%2\"").arg(journey, name));
    return found;
}

bool tourArrowTo(QWindow* handle, const QString& label)
{
    for (int i = 0; i < 30; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->accessibleName() == label)
            return true;
        QTest::keyClick(handle, Qt::Key_Down);
        QCoreApplication::processEvents();
    }
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->accessibleName() == label;
}

QRect tourWindowRect(QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

void tourTypeText(QWidget* field, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString typed = text.mid(i, length);
        i += length - 1;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, typed);
        QCoreApplication::sendEvent(field, &release);
    }
}

QRgb tourCommonColour(const QImage& image, int top)
{
    QHash<QRgb, int> counts;
    for (int y = std::max(top, 0); y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb common = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            common = it.key();
        }
    return common;
}

int tourInkPixels(const QImage& image, int step)
{
    step = std::max(step, 1);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); y += step)
        for (int x = 0; x < image.width(); x += step)
            ++counts[image.pixel(x, y)];
    int total = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        total += it.value();
        most = std::max(most, it.value());
    }
    return total - most;
}

bool tourFail(TourContext& context, const QString& journey, const QString& capture, const QString& why)
{
    tourCapture(context, capture, why);
    tourPrintError(journey + QStringLiteral(": ") + why);
    return false;
}

QCoro::Task<bool> tourCaptureWhen(TourContext& context, QString journey, QString capture,
                                  std::function<bool()> shown, QString why)
{
    auto wait = tourWaitUntil(std::move(shown), kTourShowCapMs);
    const bool ok = co_await std::move(wait);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    if (!ok)
        co_return tourFail(context, journey, capture,
                           why + QStringLiteral(" (waited %1 s for it, at %2)").arg(kTourShowCapMs / 1000).arg(tourLocation()));
    tourCapture(context, capture, note);
    co_return true;
}

bool tourClickShown(QWidget* window, const QString& name)
{
    QWidget* target = tourVisibleChild(window, name);
    if (!target)
        return false;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    return true;
}

QCoro::Task<bool> tourAskLogout(TourContext& context, QString journey, QString prefix)
{
    tolvik::TolvikApp* root = tourRootView(context);
    if (!root)
        co_return tourFail(context, journey, prefix + QStringLiteral("-no-shell"), QStringLiteral("no signed-in shell"));
    QPointer<QWidget> window = context.application->mainWindow();
    tourOpen(*root, QStringLiteral("/settings"));
    auto sidebar = tourWaitUntil(
        [window] { return window && tourVisibleChild(window, QStringLiteral("settings-nav-dangerZone")); }, kTourShowCapMs);
    if (!co_await std::move(sidebar))
        co_return tourFail(context, journey, prefix + QStringLiteral("-settings"), QStringLiteral("Settings shows no Danger Zone"));
    tourClickShown(window, QStringLiteral("settings-nav-dangerZone"));
    auto zone = tourCaptureWhen(
        context, journey, prefix + QStringLiteral("-danger-zone"),
        [window] { return window && tourVisibleChild(window, QStringLiteral("danger-zone-logout")); },
        QStringLiteral("the Danger Zone shows no Logout"));
    if (!co_await std::move(zone))
        co_return false;
    tourClickShown(window, QStringLiteral("danger-zone-logout"));
    auto asked = tourCaptureWhen(
        context, journey, prefix + QStringLiteral("-confirm"),
        [window] { return window && tourVisibleChild(window, QStringLiteral("confirmAccept")); },
        QStringLiteral("Logout asks nothing"));
    co_return co_await std::move(asked);
}

QCoro::Task<bool> tourUseChannel(TourContext& context, QString channel)
{
    tolvik::TolvikApp* root = tourRootView(context);
    const std::optional<tolvik::BuildChannel> wanted = tolvik::tryParseBuildChannel(channel);
    if (!root || !wanted)
        co_return false;
    QPointer<tolvik::BuildChannelNotifier> holder(&root->state().read(tolvik::buildChannelProvider));
    if (holder->state() == *wanted)
        co_return true;
    auto switched = holder->setChannel(*wanted);
    const bool accepted = co_await std::move(switched);
    co_return accepted && holder && holder->state() == *wanted;
}

QString tourRandomPassword()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString password;
    for (int i = 0; i < 16; ++i)
        password.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]));
    return password;
}

// Private HOME and XDG folders and no session bus, set before Qt reads them: the
// developer's settings, caches, keychain and desktop stay out of reach.
bool tourFillDisk(const QString& filler)
{
    QFile file(filler);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    for (const int chunk : {1 << 20, 4096, 1}) {
        const QByteArray bytes(chunk, 'x');
        while (file.write(bytes) == bytes.size()) {
        }
    }
    return file.error() != QFileDevice::NoError;
}

QStringList tourTakeFullDiskWarnings(TourContext& context, const QString& step)
{
    static const QRegularExpression notice(QStringLiteral("notice (\\d+) not shown: unavailable: no notification server"));
    QStringList posted;
    QStringList warnings = tourTakeWarnings();
    warnings.removeDuplicates();
    for (const QString& warning : warnings) {
        const QRegularExpressionMatch unshown = notice.match(warning);
        if (unshown.hasMatch())
            posted << unshown.captured(1);
        const bool full = unshown.hasMatch() || warning.contains(QLatin1String("space"), Qt::CaseInsensitive)
                          || warning.contains(QLatin1String("full"), Qt::CaseInsensitive)
                          || warning.contains(QLatin1String("recording failed in"))
                          || warning.contains(QLatin1String("could not write"))
                          || warning.contains(QLatin1String("could not save"));
        tourPrint((full ? QStringLiteral("   (full disk) ") : QStringLiteral("   ")) + warning);
        if (context.options.strict && !full && !tourIsPlatformNoise(warning))
            context.faults << step + QStringLiteral(": ") + warning;
    }
    return posted;
}

void tourIsolate(const QString& root, bool onDisplay)
{
    const QByteArray home = QFile::encodeName(root + QStringLiteral("/home"));
    QDir().mkpath(root + QStringLiteral("/home"));
    QDir().mkpath(root + QStringLiteral("/runtime"));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    qputenv("XDG_CACHE_HOME", home + "/.cache");
    qputenv("XDG_STATE_HOME", home + "/.local/state");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/runtime")));
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(root) + "/runtime/no-bus");
    if (!onDisplay)
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool tourStartSessionBus(const QString& root, QString* error)
{
    // No service directory: nothing is started on demand, so only what the run serves answers.
    const QString config = root + QStringLiteral("/runtime/session-bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot write ") + config;
        return false;
    }
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>session</type><listen>unix:dir=%1/runtime</listen>"
                              "<auth>EXTERNAL</auth><policy context=\"default\">"
                              "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                              "<allow own=\"*\"/></policy></busconfig>\n")
                   .arg(root)
                   .toUtf8());
    file.close();
    int out[2];
    if (::pipe(out) != 0) {
        *error = QStringLiteral("no pipe for dbus-daemon");
        return false;
    }
    const QByteArray configArgument = "--config-file=" + QFile::encodeName(config);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(out[0]);
        ::close(out[1]);
        *error = QStringLiteral("cannot start dbus-daemon");
        return false;
    }
    if (child == 0) {
        // The bus ends with the tour, however the tour ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execlp("dbus-daemon", "dbus-daemon", "--nofork", configArgument.constData(), "--print-address=1",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    QByteArray address;
    pollfd ready{out[0], POLLIN, 0};
    char byte = 0;
    while (!address.endsWith('\n') && ::poll(&ready, 1, 5000) > 0 && ::read(out[0], &byte, 1) == 1)
        address += byte;
    ::close(out[0]);
    address = address.trimmed();
    if (address.isEmpty()) {
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
        *error = QStringLiteral("dbus-daemon gave no address (scripts/setup installs dbus)");
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    return true;
}

void TourAudioHeard::arm()
{
    armedMicros = tolvik::Clock::instance().monotonicMicros();
    firstLoudMicros = -1;
    lastLoudMicros = -1;
    const std::lock_guard<std::mutex> held(_gapsLock);
    _gaps.clear();
}

void TourAudioHeard::level(double peakDb)
{
    if (armedMicros < 0 || peakDb <= -40.0)
        return;
    const qint64 now = tolvik::Clock::instance().monotonicMicros();
    if (firstLoudMicros < 0)
        firstLoudMicros = now;
    const qint64 last = lastLoudMicros.exchange(now);
    if (last >= 0 && now - last > kTourGapMicros) {
        const std::lock_guard<std::mutex> held(_gapsLock);
        _gaps.emplace_back(last, now);
    }
}

void TourVoicesHeard::level(const QString& identity, double peakDb)
{
    std::shared_ptr<TourAudioHeard> heard;
    {
        const std::lock_guard<std::mutex> held(_lock);
        std::shared_ptr<TourAudioHeard>& voice = _voices[identity];
        if (!voice) {
            voice = std::make_shared<TourAudioHeard>();
            voice->arm();
        }
        heard = voice;
    }
    heard->level(peakDb);
}

QMap<QString, std::shared_ptr<TourAudioHeard>> TourVoicesHeard::voices() const
{
    const std::lock_guard<std::mutex> held(_lock);
    return _voices;
}

void TourVoicesHeard::clear()
{
    const std::lock_guard<std::mutex> held(_lock);
    _voices.clear();
}

std::vector<std::pair<qint64, qint64>> TourAudioHeard::gaps() const
{
    const std::lock_guard<std::mutex> held(_gapsLock);
    return _gaps;
}

std::optional<double> TourAudioHeard::afterArmMs() const
{
    if (armedMicros < 0 || firstLoudMicros < 0)
        return std::nullopt;
    return double(firstLoudMicros - armedMicros) / 1000.0;
}

namespace {

// How long this thread has waited, runnable, for a core (ns); none where the kernel does not tell it.
std::optional<qint64> tourRunQueueNs()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
    bool ok = false;
    const qint64 waited = fields.size() >= 2 ? fields.at(1).toLongLong(&ok) : 0;
    return ok ? std::optional<qint64>(waited) : std::nullopt;
}

} // namespace

TourMainThreadGaps::TourMainThreadGaps(const qint64* captureHeldNs) : _captureHeldNs(captureHeldNs)
{
    restart();
    _timer.setInterval(10);
    QObject::connect(&_timer, &QTimer::timeout, [this] {
        const std::optional<qint64> queued = tourRunQueueNs();
        _longest = std::max(_longest, gap(_since.restart(), queued));
        _queuedAt = queued;
        _capturedAt = _captureHeldNs ? *_captureHeldNs : 0;
    });
    _timer.start();
}

void TourMainThreadGaps::restart()
{
    skip();
    _longest = 0;
}

void TourMainThreadGaps::skip()
{
    _since.restart();
    _queuedAt = tourRunQueueNs();
    _capturedAt = _captureHeldNs ? *_captureHeldNs : 0;
}

qint64 TourMainThreadGaps::longestMs() const
{
    return std::max(_longest, gap(_since.elapsed(), tourRunQueueNs()));
}

qint64 TourMainThreadGaps::gap(qint64 wallMs, const std::optional<qint64>& queued) const
{
    const qint64 waitedMs = queued && _queuedAt ? (*queued - *_queuedAt) / 1'000'000 : 0;
    const qint64 capturedMs = _captureHeldNs ? (*_captureHeldNs - _capturedAt) / 1'000'000 : 0;
    return std::max<qint64>(0, wallMs - waitedMs - capturedMs);
}

// Built with a sanitizer (clang and GCC say so differently).
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define TOLVIK_TOUR_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TOLVIK_TOUR_SANITIZED 1
#endif

double tourBuildSlowdown()
{
#ifdef TOLVIK_TOUR_SANITIZED
    bool ok = false;
    const double given = qEnvironmentVariable("TOLVIK_SANITIZER_SLOWDOWN").toDouble(&ok);
    return ok && given >= 1 ? given : 5.0;
#else
    return 1.0;
#endif
}

void tourEndWithin(int code)
{
    const auto graceMs = std::chrono::milliseconds(qint64(60'000 * tourBuildSlowdown()));
    // Not a timer: the event loop is what may not come back.
    std::thread([code, graceMs] {
        std::this_thread::sleep_for(graceMs);
        std::fprintf(stderr, "tolvik-tour: the run did not end within %lld s of its verdict\n",
                     static_cast<long long>(graceMs.count() / 1000));
        std::fflush(stderr);
        std::_Exit(code != 0 ? code : 1);
    }).detach();
}

void tourEndNow(TourContext& context, int code)
{
    context.failed = context.failed || code != 0;
    if (context.exitCode)
        *context.exitCode = code;
    QCoreApplication::exit(code);
    tourEndWithin(code);
}

tolvik::AccountSession* tourAccountSession(TourContext& context)
{
    auto* state = context.application ? context.application->findChild<tolvik::StateContainer*>() : nullptr;
    return state ? state->session() : nullptr;
}

bool tourGatewayOpen(TourContext& context)
{
    tolvik::AccountSession* session = tourAccountSession(context);
    return session && session->gateway().isConnected();
}

int tourVerdict(const TourContext& context)
{
    tourReportContract(context);
    if (!context.faults.isEmpty()) {
        tourPrintError(QStringLiteral("%1 fault(s):").arg(context.faults.size()));
        for (const QString& fault : context.faults)
            tourPrintError(QStringLiteral("  ") + fault);
    }
    return context.failed ? 1 : 0;
}
