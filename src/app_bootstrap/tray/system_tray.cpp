#include "app_bootstrap/tray/system_tray.h"
#include "app_bootstrap/tray/tray_png.h"

#include "core/theme/apple_colors.h"
#include "platform/host_channels.h"
#include "services/meetings/meeting_capture_service.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <nlohmann/json.hpp>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace tolvik {

namespace {

constexpr int kTrayIconSize = 36;
const QString kTrayDot = QStringLiteral(" \u00B7 ");

void warnTray(const QString& text)
{
    qWarning().noquote() << QStringLiteral("Tray: ") + text;
}

// A stopwatch in black on transparent: the system (or the Linux host) tints a template image.
QImage trayTemplateImage()
{
    QImage image(kTrayIconSize, kTrayIconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::black, 3.0);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawEllipse(QPointF(18, 20), 11, 11);
    painter.drawLine(QPointF(18, 20), QPointF(18, 13));
    painter.drawLine(QPointF(15, 5), QPointF(21, 5));
    return image;
}

TrayImage trayTemplateIcon()
{
    return TrayImage::png(QString::fromLatin1(SystemTray::kTemplateIcon), trayPngBytes(trayTemplateImage()));
}

} // namespace

QImage trayDotImage(TrackerDot dot, bool dark)
{
    QImage image = trayTemplateImage();
    if (dot == TrackerDot::none)
        return image;
    const Brightness brightness = dark ? Brightness::Dark : Brightness::Light;
    const double w = image.width();
    const QPointF centre(0.8 * w, 0.2 * w);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A clear moat around the dot, then the dot (tracking) or a ring (needs you).
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(centre, 0.29 * w, 0.29 * w);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QColor label = AppleColors::getLabel(brightness);
    if (dot == TrackerDot::tracking) {
        painter.setBrush(label);
        painter.drawEllipse(centre, 0.2 * w, 0.2 * w);
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(label, 0.08 * w));
        painter.drawEllipse(centre, 0.16 * w, 0.16 * w);
    }
    return image;
}

QImage trayWavesImage(bool dark)
{
    QImage image(kTrayIconSize, kTrayIconSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppleColors::getSuccess(dark ? Brightness::Dark : Brightness::Light));
    const int xs[] = {4, 12, 20, 28};
    const int heights[] = {16, 26, 12, 20};
    for (int i = 0; i < 4; ++i)
        painter.drawRoundedRect(QRectF(xs[i], (kTrayIconSize - heights[i]) / 2.0, 4, heights[i]), 2, 2);
    return image;
}

QString trayCaptureClock(qint64 seconds)
{
    const qint64 count = std::max<qint64>(seconds, 0);
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (count < 3600)
        return QString::number(count / 60) + u':' + two(count % 60);
    return QString::number(count / 3600) + u':' + two(count % 3600 / 60) + u':' + two(count % 60);
}

std::vector<TrayEntry> trayMenuEntries(const TrayMenuState& state)
{
    std::vector<TrayEntry> entries;
    const auto row = [&entries](QString label, std::optional<TrayAction> action = std::nullopt,
                                std::optional<QString> value = std::nullopt, std::optional<bool> checked = std::nullopt) {
        entries.push_back({std::move(label), action, std::move(value), checked});
    };
    const auto separator = [&row] { row(QString()); };
    const std::optional<TrayRecording>& capture = state.capture;
    if (capture) {
        row(capture->title);
        QStringList status{capture->clock.isEmpty() ? QStringLiteral("Recording") : QStringLiteral("Recording ") + capture->clock};
        if (!capture->workspacePicked)
            status.push_back(QStringLiteral("workspace not picked"));
        if (capture->problem)
            status.push_back(QStringLiteral("recording problem"));
        row(status.join(kTrayDot));
        separator();
        if (capture->hasRoom)
            row(QStringLiteral("Open meeting"), TrayAction::openMeeting);
        if (capture->hasNotes)
            row(QStringLiteral("Open notepad"), TrayAction::openNotepad);
        row(state.workspaceName ? QStringLiteral("Workspace: ") + *state.workspaceName + kTrayDot + QStringLiteral("Change\u2026")
                                : QStringLiteral("Pick a workspace\u2026"),
            TrayAction::changeWorkspace, capture->recordingId);
    }
    row(QStringLiteral("Open Tolvik"), TrayAction::openApp);
    row(QStringLiteral("Open Wendo"), TrayAction::openWendo);
    separator();
    if (capture) {
        if (!capture->hasSession && !capture->hasRoom)
            row(QStringLiteral("Stop recording"), TrayAction::stopRecording);
        else
            row(QStringLiteral("Stop recording for everyone"), TrayAction::stopForEveryone);
        if (state.neverRecordApp && capture->kind == QLatin1String("call"))
            row(QStringLiteral("Never record ") + *state.neverRecordApp, TrayAction::neverRecord);
        separator();
    } else if (state.meetingsAvailable) {
        row(QStringLiteral("Record meeting"), TrayAction::recordMeeting);
        separator();
    }
    for (const TrayHeldRecording& held : state.held)
        row(QStringLiteral("Pick where the ") + held.appName + QStringLiteral(" call goes\u2026"), TrayAction::pickHeld,
            held.recordingId);
    if (!state.held.empty())
        separator();
    if (state.screenState == TrayScreenState::idle) {
        row(QStringLiteral("Record screen"), TrayAction::recordScreen);
        row(QStringLiteral("Record screen + audio"), TrayAction::recordScreenAudio);
    } else {
        row(QStringLiteral("Stop recording screen"), TrayAction::stopScreen);
        row(QStringLiteral("Screen + Audio"), TrayAction::toggleScreenAudio, std::nullopt, state.screenAudio);
    }
    separator();
    row(QStringLiteral("Quit Tolvik"), TrayAction::quit);
    return entries;
}

SystemTray::SystemTray(Parts parts, QObject* parent)
    : QObject(parent)
    , _parts(std::move(parts))
{
    setObjectName(QStringLiteral("system_tray"));
    confirmTrayQuit = [this] { return confirmQuit(); };
}

SystemTray::~SystemTray()
{
    _alive.invalidate();
    QObject::disconnect(_recordingWatch);
    QObject::disconnect(_heldWatch);
}

QCoro::Task<void> SystemTray::serially(std::function<QCoro::Task<void>()> work)
{
    if (_quitting) {
        co_await settled();
        co_return;
    }
    const AliveGuard alive = _alive.guard();
    auto job = [this, alive, work = std::move(work)]() -> QCoro::Task<void> {
        if (!alive || _quitting)
            co_return;
        try {
            co_await work();
        } catch (const HostChannelNotImplementedError& missing) {
            // A desktop without a tray: said once, quietly; the app goes on without one.
            if (!_toldNoTray)
                logInfo("tray", QStringLiteral("Tray: no tray here (%1)").arg(missing.method()));
            _toldNoTray = true;
        } catch (const std::exception& error) {
            warnTray(QString::fromUtf8(error.what()));
        }
    };
    co_await _trayWork.enqueue(std::move(job));
}

QCoro::Task<void> SystemTray::settled()
{
    co_await _trayWork.enqueue([]() -> QCoro::Task<void> { co_return; });
}

QCoro::Task<void> SystemTray::initSystemTray()
{
    co_await serially([this] { return rebuild(); });
}

QCoro::Task<void> SystemTray::ensureTray()
{
    if (_tray)
        co_return;
    auto made = std::make_unique<MenuBarItem>(*_parts.channels);
    co_await made->show(trayTemplateIcon(), true, QStringLiteral("Tolvik"));
    _tray = std::move(made);
}

QString SystemTray::trackerRowText() const
{
    if (!_summary)
        return {};
    QString text = _summary->label;
    if (_summary->since)
        text += QStringLiteral("   ") + formatTrackerRowClock(_parts.clock->now().microsSince(*_summary->since) / 1'000'000);
    return text;
}

TrayMenuState SystemTray::menuState() const
{
    TrayMenuState state;
    MeetingCaptureService* service = _parts.capture ? _parts.capture() : nullptr;
    if (!service)
        return state;
    state.meetingsAvailable = service->available();
    state.neverRecordApp = service->offers().neverRecordAppName();
    if (const std::optional<LiveCapture>& live = service->liveCapture()) {
        TrayRecording recording;
        recording.recordingId = live->recordingId;
        recording.title = live->title;
        if (live->connectedAt)
            recording.clock = trayCaptureClock(_parts.clock->now().microsSince(*live->connectedAt) / 1'000'000);
        recording.workspacePicked = !live->needsPick;
        recording.problem = live->problem.has_value();
        recording.hasRoom = live->roomId.has_value();
        recording.hasNotes = live->notesDocumentId.has_value();
        recording.hasSession = live->sessionId.has_value();
        recording.kind = live->kind;
        state.capture = recording;
        if (live->workspaceId && _parts.workspaceName)
            state.workspaceName = _parts.workspaceName(*live->workspaceId);
    }
    for (const PendingCapture& held : service->queue().heldCaptures())
        state.held.push_back({held.recordingId, held.appName});
    // Screen capture is not built on this platform yet: the menu offers it as idle.
    state.screenState = TrayScreenState::idle;
    return state;
}

std::function<QCoro::Task<void>()> SystemTray::handlerOf(const TrayEntry& entry)
{
    if (!entry.action)
        return {};
    QPointer<SystemTray> self(this);
    const auto service = [self]() -> MeetingCaptureService* {
        return self && self->_parts.capture ? self->_parts.capture() : nullptr;
    };
    const auto show = [self] {
        if (self && self->_parts.showMainWindow)
            self->_parts.showMainWindow();
    };
    const std::optional<QString> value = entry.value;
    switch (*entry.action) {
    case TrayAction::openMeeting:
        return [self, service]() -> QCoro::Task<void> {
            if (MeetingCaptureService* capture = service())
                capture->openMeeting(self && self->_parts.mainWindowFocused && self->_parts.mainWindowFocused());
            co_return;
        };
    case TrayAction::openNotepad:
        return [self, service, show]() -> QCoro::Task<void> {
            // The notes may have gone since the menu was built.
            MeetingCaptureService* capture = service();
            const std::optional<LiveCapture> live = capture ? capture->liveCapture() : std::nullopt;
            if (!live || !live->notesDocumentId)
                co_return;
            const QString documentId = *live->notesDocumentId;
            show();
            if (self && self->_parts.openDocument)
                self->_parts.openDocument(documentId);
        };
    case TrayAction::openApp:
        return [show]() -> QCoro::Task<void> {
            show();
            co_return;
        };
    case TrayAction::changeWorkspace:
    case TrayAction::pickHeld:
        return [show, service, value]() -> QCoro::Task<void> {
            MeetingCaptureService* capture = service();
            if (!value || !capture || !capture->notices().onPickCapture)
                co_return;
            show();
            capture->notices().onPickCapture(*value);
        };
    case TrayAction::openWendo:
        return [self, show]() -> QCoro::Task<void> {
            show();
            if (self && self->_parts.openWendo)
                self->_parts.openWendo();
            co_return;
        };
    case TrayAction::stopRecording:
        return [service]() -> QCoro::Task<void> {
            if (MeetingCaptureService* capture = service())
                co_await capture->stopRecording();
        };
    case TrayAction::stopForEveryone:
        return [service]() -> QCoro::Task<void> {
            if (MeetingCaptureService* capture = service())
                co_await capture->stopForEveryone();
        };
    case TrayAction::neverRecord:
        return [service]() -> QCoro::Task<void> {
            if (MeetingCaptureService* capture = service())
                capture->offers().neverRecordCurrent();
            co_return;
        };
    case TrayAction::recordMeeting:
        return [show, service]() -> QCoro::Task<void> {
            show();
            if (MeetingCaptureService* capture = service(); capture && capture->onRecordInPerson)
                capture->onRecordInPerson();
            co_return;
        };
    case TrayAction::recordScreen:
    case TrayAction::recordScreenAudio:
    case TrayAction::stopScreen:
    case TrayAction::toggleScreenAudio:
        return []() -> QCoro::Task<void> {
            warnTray(QStringLiteral("screen recording is not available here"));
            co_return;
        };
    case TrayAction::quit:
        return [self]() -> QCoro::Task<void> {
            if (self)
                co_await self->quitFromTray();
        };
    }
    return {};
}

QCoro::Task<void> SystemTray::rebuild()
{
    co_await ensureTray();
    std::vector<TrayRow> rows;
    const bool withTracker = _summary.has_value();
    if (withTracker) {
        _lastRowLabel = trackerRowText();
        QPointer<SystemTray> self(this);
        rows.push_back({*_lastRowLabel, [self]() -> QCoro::Task<void> {
                            if (self && self->_parts.openTrackerWindow)
                                self->_parts.openTrackerWindow();
                            co_return;
                        },
                        std::nullopt});
        rows.push_back({QString(), {}, std::nullopt});
    }
    for (const TrayEntry& entry : trayMenuEntries(menuState()))
        rows.push_back({entry.label, entry.label.isEmpty() ? std::function<QCoro::Task<void>()>() : handlerOf(entry), entry.checked});
    co_await _tray->setMenu(std::move(rows));
    _trackerRowShown = withTracker;
    watchRecording();
}

QCoro::Task<void> SystemTray::relabel()
{
    if (!_summary || !_tray || !_trackerRowShown)
        co_return;
    const QString text = trackerRowText();
    if (text == _lastRowLabel)
        co_return;
    _lastRowLabel = text;
    co_await _tray->relabel(0, text);
}

void SystemTray::updateTrackerTray(std::optional<TrackerSummary> summary)
{
    if (_quitting)
        return;
    const bool hadSummary = _summary.has_value();
    _summary = std::move(summary);
    _relabelTimer.cancel();
    if (_summary && _summary->since) {
        QPointer<SystemTray> self(this);
        _relabelTimer = _parts.scheduler->periodic(kRelabelMs, [self] {
            if (self)
                spawn(self->serially([self] { return self->relabel(); }), "Tray: relabel");
        });
    }
    if (_tray) {
        if (hadSummary == _summary.has_value())
            spawn(serially([this] { return relabel(); }), "Tray: relabel");
        else
            spawn(serially([this] { return rebuild(); }), "Tray: rebuild");
    } else if (_summary) {
        spawn(serially([this] { return rebuild(); }), "Tray: rebuild");
    }
    const TrackerDot dot = _summary ? _summary->dot : TrackerDot::none;
    if (dot != _shownDot) {
        _shownDot = dot;
        if (!_recordingIconShown)
            spawn(serially([this] { return showDot(); }), "Tray: dot");
    }
}

std::optional<QString> SystemTray::dotIconFile(TrackerDot dot)
{
    if (const auto found = _dotIcons.constFind(int(dot)); found != _dotIcons.constEnd())
        return *found;
    const bool dark = _parts.dark && _parts.dark();
    const QImage image = trayDotImage(dot, dark);
    const QString folder = _parts.iconFolder.isEmpty() ? QDir::tempPath() : _parts.iconFolder;
    const QString path = folder + QStringLiteral("/brisko_tray_") + trackerDotName(dot) + u'_'
                         + (dark ? QStringLiteral("dark") : QStringLiteral("light")) + QStringLiteral(".png");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(trayPngBytes(image)) < 0 || !file.flush())
        return std::nullopt;
    _dotIcons.insert(int(dot), path);
    return path;
}

QCoro::Task<void> SystemTray::showDot()
{
    if (!_tray)
        co_return;
    if (_shownDot == TrackerDot::none) {
        co_await _tray->setIcon(trayTemplateIcon(), true);
        co_return;
    }
    // A dot icon that cannot be drawn or set leaves the icon as it was.
    const std::optional<QString> file = dotIconFile(_shownDot);
    if (!file)
        co_return;
    try {
        co_await _tray->setIcon(TrayImage::file(*file), true);
    } catch (const std::exception& error) {
        qDebug().noquote() << QStringLiteral("Tray: the dot icon stays as it was: ") + QString::fromUtf8(error.what());
    }
}

std::optional<QByteArray> SystemTray::wavesPng()
{
    if (_wavesPng)
        return _wavesPng;
    const QImage image = trayWavesImage(_parts.dark && _parts.dark());
    QByteArray png = trayPngBytes(image);
    if (png.isEmpty())
        return std::nullopt;
    _wavesPng = std::move(png);
    return _wavesPng;
}

void SystemTray::watchRecording()
{
    MeetingCaptureService* service = _parts.capture ? _parts.capture() : nullptr;
    if (service != _watched) {
        QObject::disconnect(_recordingWatch);
        QObject::disconnect(_heldWatch);
        _watched = service;
        if (service) {
            QPointer<SystemTray> self(this);
            const auto changed = [self] {
                if (!self || self->_quitting)
                    return;
                self->watchRecording();
                spawn(self->serially([self] { return self->rebuild(); }), "Tray: rebuild");
            };
            _recordingWatch = connect(service, &MeetingCaptureService::liveCaptureChanged, this, changed);
            // The held recordings' rows follow the outbox.
            _heldWatch = connect(service, &MeetingCaptureService::onDeviceCapturesChanged, this, [self] {
                if (self && !self->_quitting)
                    spawn(self->serially([self] { return self->rebuild(); }), "Tray: rebuild");
            });
        }
    }
    const bool live = service && service->liveCapture().has_value();
    if (live && !_recordingTimer.isActive()) {
        QPointer<SystemTray> self(this);
        _recordingTimer = _parts.scheduler->periodic(1000, [self] {
            if (self)
                spawn(self->serially([self] { return self->recordingUpdate(); }), "Tray: recording clock");
        });
    } else if (!live) {
        _recordingTimer.cancel();
    }
    spawn(serially([this] { return recordingUpdate(); }), "Tray: recording clock");
}

QCoro::Task<void> SystemTray::recordingUpdate()
{
    if (!_tray)
        co_return;
    MeetingCaptureService* service = _parts.capture ? _parts.capture() : nullptr;
    const std::optional<LiveCapture> live = service ? service->liveCapture() : std::nullopt;
    if (live) {
        if (!_recordingIconShown) {
            if (const std::optional<QByteArray> waves = wavesPng()) {
                co_await _tray->setIcon(TrayImage::png(QStringLiteral("waves"), *waves), false);
                _recordingIconShown = true;
            }
        }
        const QString clock = live->connectedAt ? trayCaptureClock(_parts.clock->now().microsSince(*live->connectedAt) / 1'000'000)
                                                : QString();
        co_await _tray->setTitle(clock);
    } else if (_recordingIconShown) {
        _recordingIconShown = false;
        co_await _tray->setTitle(QString());
        co_await showDot();
    }
}

QCoro::Task<bool> SystemTray::confirmQuit()
{
    try {
        const Json answer = co_await _parts.channels->invoke(QStringLiteral("tolvik/quit_control"), QStringLiteral("confirmQuit"),
                                                             Json::object());
        // Only a plain no holds the quit back ({"allowed": false} is the Linux host's no).
        if (answer == Json(false))
            co_return false;
        if (answer.is_object() && answer.value("allowed", Json(true)) == Json(false))
            co_return false;
        co_return true;
    } catch (const std::exception& error) {
        warnTray(QStringLiteral("quitting unasked: ") + QString::fromUtf8(error.what()));
        co_return true;
    }
}

QCoro::Task<void> SystemTray::quitFromTray()
{
    if (_quitting || _confirming)
        co_return;
    const AliveGuard alive = _alive.guard();
    _confirming = true;
    bool yes = false;
    try {
        yes = co_await confirmTrayQuit();
    } catch (...) {
        if (alive)
            _confirming = false;
        throw;
    }
    if (!alive)
        co_return;
    _confirming = false;
    if (!yes)
        co_return;
    co_await leave();
    if (alive && _parts.destroyMainWindow)
        _parts.destroyMainWindow();
}

QCoro::Task<void> SystemTray::leave()
{
    if (_quitting)
        co_return;
    const AliveGuard alive = _alive.guard();
    _quitting = true;
    _relabelTimer.cancel();
    _recordingTimer.cancel();
    if (trayQuitHook) {
        try {
            co_await trayQuitHook();
        } catch (const std::exception& error) {
            // The quit goes on: a stuck tracker must not keep the app open.
            warnTray(QStringLiteral("the quit hook failed: ") + QString::fromUtf8(error.what()));
        }
        if (!alive)
            co_return;
    }
    co_await settled();
    if (!alive)
        co_return;
    std::unique_ptr<MenuBarItem> tray = std::move(_tray);
    _trackerRowShown = false;
    if (tray) {
        try {
            co_await tray->remove();
        } catch (const std::exception& error) {
            warnTray(QString::fromUtf8(error.what()));
        }
    }
}

} // namespace tolvik
