#include "screens/settings/capture_engine_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/capture/capture_engine_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/chat/transcript/chat_plain_label.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/pickers/app_picker_field.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

double captureStorageFraction(const CaptureStorageStats& stats)
{
    if (stats.maxMB < 1)
        return 0;
    return std::clamp(static_cast<double>(stats.usedMB) / static_cast<double>(stats.maxMB), 0.0, 1.0);
}

bool captureStorageNearlyFull(const CaptureStorageStats& stats)
{
    // In whole megabytes times ten, so exactly 90% is not above it by a rounding.
    return stats.usedMB * 10 > stats.maxMB * 9;
}

QString captureStorageLine(const CaptureStorageStats& stats)
{
    return QStringLiteral("%1 MB / %2 MB  |  %3 frames  |  %4 audio segments")
        .arg(stats.usedMB)
        .arg(stats.maxMB)
        .arg(stats.frameCount)
        .arg(stats.audioSegmentCount);
}

CaptureStorageBar::CaptureStorageBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("capture-storage-bar"));
    setFixedHeight(6);
}

void CaptureStorageBar::setStats(const CaptureStorageStats& stats)
{
    _fraction = captureStorageFraction(stats);
    _nearlyFull = captureStorageNearlyFull(stats);
    update();
}

QColor CaptureStorageBar::fillColor() const
{
    return currentTokens().color(_nearlyFull ? ColorRole::Error : ColorRole::Accent);
}

void CaptureStorageBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = rect();
    painter.setBrush(currentTokens().ink(10));
    painter.drawRoundedRect(track, 3, 3);
    if (_fraction <= 0)
        return;
    painter.setBrush(fillColor());
    painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * _fraction, track.height()), 3, 3);
}

namespace {

// One line of the card: the transcript's plain label without its wrapping.
QLabel* captureCardLabel(const QString& text, const TextStyle& style, const QColor& color, QWidget* parent)
{
    QLabel* label = chatPlainLabel(text, style, color, parent);
    label->setWordWrap(false);
    return label;
}

} // namespace

CaptureEngineCard::CaptureEngineCard(StateContainer& state, QWidget* parent)
    : QWidget(parent), _notifier(state.read(captureEngineProvider))
{
    setObjectName(QStringLiteral("capture-engine-card"));
    const AppTokens& tokens = currentTokens();
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    _icon = captureCardLabel(QString(), AppleTypography::bodyStyle(), tokens.color(ColorRole::Accent), body);
    header->addWidget(_icon);
    header->addWidget(captureCardLabel(QStringLiteral("Capture Engine"),
                                       AppleTypography::bodyStyle().withWeight(QFont::DemiBold),
                                       tokens.color(ColorRole::TextPrimary), body));
    header->addStretch(1);
    _switch = new AppSwitch(body);
    _switch->setObjectName(QStringLiteral("capture-engine-switch"));
    _switch->setSwitchSize(AppSwitchSize::md);
    _switch->setSemanticLabel(QStringLiteral("Capture Engine"));
    header->addWidget(_switch);
    column->addLayout(header);
    QColor caption = tokens.color(ColorRole::TextSecondary);
    caption.setAlphaF(caption.alphaF() * 0.6);
    column->addWidget(captureCardLabel(QStringLiteral("Continuously capture screen and audio for AI context"),
                                       AppleTypography::captionStyle(), caption, body));
    column->addWidget(new SettingsDivider(SettingsDividerInset::none, body));

    auto* rate = new QHBoxLayout;
    rate->addWidget(captureCardLabel(QStringLiteral("Capture rate"), AppleTypography::bodyStyle(),
                                     tokens.color(ColorRole::TextPrimary), body));
    rate->addStretch(1);
    _oneFps = new AppButton(QStringLiteral("1 fps"), body);
    _oneFps->setObjectName(QStringLiteral("capture-rate-1"));
    _oneFps->setJoin(AppButtonJoin::start);
    _twoFps = new AppButton(QStringLiteral("2 fps"), body);
    _twoFps->setObjectName(QStringLiteral("capture-rate-2"));
    _twoFps->setJoin(AppButtonJoin::end);
    rate->addWidget(_oneFps);
    rate->addWidget(_twoFps);
    rate->setSpacing(0);
    column->addLayout(rate);
    connect(_oneFps, &AppButton::tapped, this, [this] { _notifier.setFPS(1.0); });
    connect(_twoFps, &AppButton::tapped, this, [this] { _notifier.setFPS(2.0); });

    SettingsSwitchRow::Options system;
    system.title = QStringLiteral("System audio");
    system.value = _notifier.state().systemAudioEnabled;
    system.onChanged = [this](bool on) { _notifier.setSystemAudioEnabled(on); };
    system.padding = QMargins(0, 4, 0, 4);
    _systemAudio = new SettingsSwitchRow(system, body);
    column->addWidget(_systemAudio);
    SettingsSwitchRow::Options mic;
    mic.title = QStringLiteral("Microphone");
    mic.subtitle = QStringLiteral("Records what you say");
    mic.value = _notifier.state().micAudioEnabled;
    mic.onChanged = [this](bool on) { _notifier.setMicAudioEnabled(on); };
    mic.padding = QMargins(0, 4, 0, 4);
    _mic = new SettingsSwitchRow(mic, body);
    column->addWidget(_mic);

    auto* limitRow = new QHBoxLayout;
    limitRow->addWidget(captureCardLabel(QStringLiteral("Storage limit"), AppleTypography::bodyStyle(),
                                         tokens.color(ColorRole::TextPrimary), body));
    limitRow->addStretch(1);
    _limit = new AppMenuField({{qint64(5120), QStringLiteral("5 GB")},
                               {qint64(10240), QStringLiteral("10 GB")},
                               {qint64(20480), QStringLiteral("20 GB")},
                               {qint64(51200), QStringLiteral("50 GB")}},
                              _notifier.state().maxStorageMB,
                              [this](const QVariant& value) {
                                  if (value.isValid())
                                      _notifier.setMaxStorageMB(value.toLongLong());
                              },
                              QString(), body);
    _limit->setObjectName(QStringLiteral("capture-storage-limit"));
    _limit->setFixedWidth(128);
    limitRow->addWidget(_limit);
    column->addLayout(limitRow);

    _bar = new CaptureStorageBar(body);
    column->addWidget(_bar);
    TextStyle smallStyle = AppleTypography::captionStyle();
    smallStyle.size = 10;
    const QFont small = smallStyle.toFont();
    _storageText = captureCardLabel(QString(), AppleTypography::captionStyle(), tokens.color(ColorRole::TextSecondary), body);
    _storageText->setObjectName(QStringLiteral("capture-storage-text"));
    _storageText->setFont(small);
    column->addWidget(_storageText);

    auto* remove = new AppButton(QStringLiteral("Delete All Capture Data"), body);
    remove->setObjectName(QStringLiteral("capture-delete-all"));
    remove->setVariant(AppButtonVariant::outline);
    remove->setFullWidth(true);
    remove->setForegroundColor(tokens.color(ColorRole::Error));
    column->addWidget(remove);
    connect(remove, &AppButton::tapped, this, [this] { spawn(deleteAllData(), "capture engine delete"); });
    connect(_switch, &AppSwitch::toggled, this, [this](bool) {
        if (!_busy)
            spawn(toggleCapture(), "capture engine switch");
    });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SettingsCard(body, this));

    listen(_notifier, this, [this](const CaptureEngineUIState& next) { render(next); });
    render(_notifier.state());
    // The statistics appear when the card opens.
    QPointer<CaptureEngineCard> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            spawn(self->_notifier.refreshStorageStats(), "capture engine stats");
    });
}

CaptureEngineCard::~CaptureEngineCard() = default;

void CaptureEngineCard::render(const CaptureEngineUIState& state)
{
    const bool recording = state.engineState == CaptureEngineState::recording;
    const AppTokens& tokens = currentTokens();
    _icon->setText(recording ? QStringLiteral("\u25C9") : QStringLiteral("\u25CE"));
    QPalette iconPalette = _icon->palette();
    iconPalette.setColor(QPalette::WindowText, tokens.color(recording ? ColorRole::Error : ColorRole::Accent));
    _icon->setPalette(iconPalette);
    // The first picture of the card shows the engine's state without a slide.
    if (_rendered)
        _switch->setValue(state.engineState != CaptureEngineState::idle);
    else
        _switch->setValueAtOnce(state.engineState != CaptureEngineState::idle);
    _rendered = true;
    _switch->setInert(_busy);
    _oneFps->setVariant(state.fps == 1.0 ? AppButtonVariant::primary : AppButtonVariant::secondary);
    _twoFps->setVariant(state.fps == 2.0 ? AppButtonVariant::primary : AppButtonVariant::secondary);
    _systemAudio->setValue(state.systemAudioEnabled);
    _mic->setValue(state.micAudioEnabled);
    _limit->setValue(state.maxStorageMB);
    _bar->setVisible(state.storageStats.has_value());
    _storageText->setVisible(state.storageStats.has_value());
    if (state.storageStats) {
        _bar->setStats(*state.storageStats);
        _storageText->setText(captureStorageLine(*state.storageStats));
    }
}

QCoro::Task<void> CaptureEngineCard::toggleCapture()
{
    if (_busy)
        co_return;
    CaptureEngineNotifier& notifier = _notifier;
    QPointer<SnackBarHost> snacks = SnackBarHost::forWidget(this);
    QPointer<CaptureEngineCard> self(this);
    _busy = true;
    _switch->setInert(true);
    std::exception_ptr failure;
    try {
        if (notifier.state().engineState == CaptureEngineState::idle) {
            const bool allowed = co_await notifier.checkPermission();
            if (!allowed) {
                co_await notifier.requestPermission();
                if (self && snacks) {
                    SnackBarRequest request;
                    request.text = QStringLiteral(
                        "Screen recording permission required. Please allow Tolvik to record the screen in this "
                        "computer's settings, then restart the app.");
                    request.durationMs = 5000;
                    snacks->show(request);
                }
            } else {
                co_await notifier.startCapture();
            }
        } else {
            co_await notifier.stopCapture();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _busy = false;
        render(notifier.state());
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> CaptureEngineCard::deleteAllData()
{
    QPointer<CaptureEngineCard> self(this);
    CaptureEngineNotifier& notifier = _notifier;
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    const bool confirmed = co_await confirmAdaptive(
        this, QStringLiteral("Delete All Capture Data"),
        QStringLiteral("This will permanently delete all captured frames and audio segments. This cannot be undone."),
        QStringLiteral("Delete All"), options);
    if (!confirmed || !self)
        co_return;
    const bool deleted = co_await notifier.deleteAllData();
    if (deleted && self) {
        if (SnackBarHost* snacks = SnackBarHost::forWidget(self))
            snacks->show({QStringLiteral("All capture data deleted")});
    }
}

} // namespace tolvik
