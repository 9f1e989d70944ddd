#include "screens/auth/post_login_sync_screen.h"

#include "core/config/app_constants.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/auth/auth_notifier.h"
#include "providers/auth/post_login_steps.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/session/signed_out.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_transition.h"
#include "widgets/ui/motion/motion_mark.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolvik {

namespace {

constexpr char32_t kPostLoginSyncCloud = 0xE088;
constexpr char32_t kPostLoginSyncCloudOff = 0xE08D;
constexpr char32_t kPostLoginSyncMonitor = 0xE11D;
constexpr int kPostLoginSyncColumn = 380;

QFont postLoginSyncFont(int weight, double size, double letterSpacing = 0)
{
    QFont font = AppleTypography::role(weight, size).toFont();
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

void postLoginSyncColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QLabel* postLoginSyncLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// An icon in a soft circle of light: the glow colour at `strength` opacity.
void paintPostLoginSyncGlow(QPainter& painter, const QRectF& box, char32_t glyph, double size, const QColor& colour,
                            const QColor& glow, double strength, double maxRadius)
{
    const QPointF centre = box.center();
    const double radius = std::min(size / 2 + 2 + 36, maxRadius);
    QRadialGradient light(centre, radius);
    light.setColorAt(0, withOpacity(glow, std::clamp(strength, 0.0, 1.0)));
    light.setColorAt(std::min(0.9, size / 2 / radius), withOpacity(glow, std::clamp(strength, 0.0, 1.0) * 0.6));
    light.setColorAt(1, withOpacity(glow, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(light);
    painter.drawEllipse(centre, radius, radius);
    paintAppGlyph(painter, box, glyph, size, colour);
}

} // namespace

namespace post_login_sync_detail {

// Data flowing from the cloud to this desktop.
class PostLoginSyncFlow final : public QWidget
{
public:
    explicit PostLoginSyncFlow(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(132);
        setMinimumWidth(240);
    }
    void setProgress(double progress)
    {
        _progress = progress;
        update();
    }
    void setPhase(double phase, bool still)
    {
        if (phase == _phase && still == _still)
            return;
        _phase = phase;
        _still = still;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double h = height();
        // Icons sit one glow radius in from the ends so their light is never cut.
        const double reach = h / 2;
        const QRectF cloud(reach - 48, (h - 96) / 2, 96, 96);
        const QRectF monitor(width() - reach - 54, (h - 108) / 2, 108, 108);
        paintPostLoginSyncGlow(painter, cloud, kPostLoginSyncCloud, 76, tokens.colors.mePrimary,
                               tokens.colors.mePrimary, 0.38, reach);
        paintPostLoginSyncGlow(painter, monitor, kPostLoginSyncMonitor, 92, tokens.colors.label,
                               tokens.colors.mePrimary, 0.12 + 0.4 * std::clamp(_progress, 0.0, 1.0), reach);

        // The packet line between them.
        const QRectF line(cloud.center().x() + 46, 0,
                          std::max(0.0, monitor.center().x() - cloud.center().x() - 100), h);
        const QColor colour = tokens.colors.meSecondary;
        const double w = line.width();
        const double y = h / 2;
        painter.setPen(QPen(withOpacity(colour, 0.10), 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(line.left() + 0.06 * w, y), QPointF(line.left() + 0.94 * w, y));
        painter.setPen(Qt::NoPen);
        for (int k = 0; k < 5; ++k) {
            const double t = _still ? (k + 0.5) / 5 : std::fmod(k / 5.0 + _phase, 1.0);
            const double x = line.left() + 0.06 * w + (0.94 * w - 0.06 * w) * t;
            const double s = std::sin(std::numbers::pi * t);
            painter.setBrush(withOpacity(colour, 0.2 + 0.6 * s));
            const double r = 2.5 + 1.5 * s;
            painter.drawEllipse(QPointF(x, y), r, r);
        }
    }

private:
    double _progress = 0;
    double _phase = 0.5;
    bool _still = false;
};

// 6 high, fully rounded, easing to each new value over 350 ms.
class PostLoginSyncBar final : public QWidget
{
public:
    explicit PostLoginSyncBar(QWidget* parent) : QWidget(parent), _fill([this] { update(); })
    {
        setFixedHeight(6);
    }
    void setProgress(double progress) { _fill.animateTo(std::clamp(progress, 0.0, 1.0), 350); }
    void restart(double progress) { _fill.jumpTo(std::clamp(progress, 0.0, 1.0)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(10));
        painter.drawRoundedRect(rect(), 3, 3);
        const double w = width() * _fill.value();
        if (w <= 0)
            return;
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, tokens.colors.mePrimary);
        gradient.setColorAt(1, tokens.colors.meSecondary);
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(0, 0, w, height()), 3, 3);
    }

private:
    AppTransition _fill;
};

} // namespace post_login_sync_detail

namespace {

using post_login_sync_detail::PostLoginSyncFlow;
using post_login_sync_detail::PostLoginSyncBar;

// The crossed-out cloud of the failure view.
class PostLoginSyncFailedIcon final : public QWidget
{
public:
    explicit PostLoginSyncFailedIcon(QWidget* parent) : QWidget(parent) { setFixedSize(150, 150); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintPostLoginSyncGlow(painter, QRectF(35, 35, 80, 80), kPostLoginSyncCloudOff, 58, tokens.colors.label,
                               tokens.colors.destructive, 0.28, 75);
    }
};

[[nodiscard]]
QCoro::Task<void> postLoginSyncRun(QPointer<PostLoginSyncScreen> screen, PostLoginSyncSteps steps, QString userId,
                                   PostLoginSyncSteps::Progress progress,
                                   std::function<void(bool, std::optional<QString>)> done)
{
    const std::optional<QString> token = steps.accessToken ? steps.accessToken() : std::nullopt;
    if (token && !token->isEmpty()) {
        const QString base = steps.backendUrl.isEmpty() ? AppConstants::backendUrl() : steps.backendUrl;
        auto seeding = seedNewAccount(base, *token);
        co_await std::move(seeding);
    }
    if (!screen)
        co_return;
    bool ok = false;
    std::optional<QString> detail;
    try {
        if (steps.initialSync) {
            auto sync = steps.initialSync(userId, progress);
            co_await std::move(sync);
        }
        if (screen && steps.prefetchAll)
            steps.prefetchAll();
        ok = true;
    } catch (const std::exception& error) {
        detail = QString::fromUtf8(error.what());
    } catch (...) {
        detail = QStringLiteral("Unknown error");
    }
    if (screen)
        done(ok, detail);
}

} // namespace

struct PostLoginSyncScreen::Private
{
    StateContainer* state = nullptr;
    Navigate navigate;
    PostLoginSyncSteps steps;
    bool left = false;
    int runsFinished = 0;

    double progress = 0;
    QString status = InitialSyncProgress::restoringMessages();
    bool failed = false;
    std::optional<QString> detail;

    Scheduler* scheduler = nullptr; // the flow's frames and the wait for the workspace
    TimerHandle flowTimer;
    qint64 flowStartMicros = 0;

    QWidget* syncingView = nullptr;
    post_login_sync_detail::PostLoginSyncFlow* flow = nullptr;
    QLabel* eyebrow = nullptr;
    QLabel* title = nullptr;
    QLabel* status_ = nullptr;
    post_login_sync_detail::PostLoginSyncBar* bar = nullptr;
    QLabel* percent = nullptr;

    QWidget* failedView = nullptr;
    QLabel* failedTitle = nullptr;
    QLabel* failedBody = nullptr;
    QLabel* failedDetail = nullptr;
    AppButton* retry = nullptr;
};

PostLoginSyncScreen::PostLoginSyncScreen(StateContainer& state, Navigate navigate, PostLoginSyncSteps steps,
                                         QWidget* parent)
    : QWidget(parent), _d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("postLoginSyncScreen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    _d->state = &state;
    _d->navigate = std::move(navigate);
    if (!steps.accessToken)
        steps.accessToken = windowAccessToken(state);
    if (!steps.initialSync) {
        QPointer<StateContainer> container(&state);
        steps.initialSync = [container](QString userId, PostLoginSyncSteps::Progress progress) -> QCoro::Task<void> {
            if (!container)
                throwNotSignedIn();
            co_await runInitialChatSync(*container, std::move(userId), std::move(progress));
        };
    }
    _d->scheduler = &Scheduler::instance();
    if (!steps.whenWorkspaceChosen) {
        QPointer<StateContainer> container(&state);
        Scheduler* scheduler = _d->scheduler;
        steps.whenWorkspaceChosen = [container, scheduler](QObject* context, std::function<void()> then) {
            if (container)
                whenWorkspaceChosen(*container, *scheduler, context, std::move(then));
        };
    }
    _d->steps = std::move(steps);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 24, 32, 24);
    outer->addStretch(1);
    auto* row = new QHBoxLayout();
    outer->addLayout(row);
    outer->addStretch(1);
    auto* column = new QWidget(this);
    column->setMaximumWidth(kPostLoginSyncColumn);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(column, 1);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    _d->syncingView = new QWidget(column);
    auto* syncing = new QVBoxLayout(_d->syncingView);
    syncing->setContentsMargins(0, 0, 0, 0);
    syncing->setSpacing(0);
    _d->flow = new PostLoginSyncFlow(_d->syncingView);
    _d->flow->setObjectName(QStringLiteral("postLoginSyncFlow"));
    syncing->addWidget(_d->flow);
    syncing->addSpacing(44);
    _d->eyebrow = postLoginSyncLabel(QStringLiteral("postLoginSyncEyebrow"), QStringLiteral("SYNCING TO THIS DESKTOP"),
                                     _d->syncingView);
    syncing->addWidget(_d->eyebrow);
    syncing->addSpacing(12);
    _d->title = postLoginSyncLabel(QStringLiteral("postLoginSyncTitle"), QStringLiteral("Restoring messages"),
                                   _d->syncingView);
    syncing->addWidget(_d->title);
    syncing->addSpacing(8);
    _d->status_ = postLoginSyncLabel(QStringLiteral("postLoginSyncStatus"), QString(), _d->syncingView);
    syncing->addWidget(_d->status_);
    syncing->addSpacing(30);
    _d->bar = new PostLoginSyncBar(_d->syncingView);
    _d->bar->setObjectName(QStringLiteral("postLoginSyncBar"));
    syncing->addWidget(_d->bar);
    syncing->addSpacing(12);
    _d->percent = postLoginSyncLabel(QStringLiteral("postLoginSyncPercent"), QString(), _d->syncingView);
    syncing->addWidget(_d->percent);
    layout->addWidget(_d->syncingView);

    _d->failedView = new QWidget(column);
    auto* failed = new QVBoxLayout(_d->failedView);
    failed->setContentsMargins(0, 0, 0, 0);
    failed->setSpacing(0);
    failed->addWidget(new PostLoginSyncFailedIcon(_d->failedView), 0, Qt::AlignHCenter);
    _d->failedTitle = postLoginSyncLabel(QStringLiteral("postLoginSyncFailedTitle"), QStringLiteral("Sync interrupted"),
                                         _d->failedView);
    failed->addWidget(_d->failedTitle);
    failed->addSpacing(10);
    _d->failedBody = postLoginSyncLabel(
        QStringLiteral("postLoginSyncFailedBody"),
        QStringLiteral("We couldn't finish restoring your messages. Check your connection and try again."),
        _d->failedView);
    failed->addWidget(_d->failedBody);
    _d->failedDetail = postLoginSyncLabel(QStringLiteral("postLoginSyncFailedDetail"), QString(), _d->failedView);
    _d->failedDetail->setContentsMargins(0, 10, 0, 0);
    failed->addWidget(_d->failedDetail);
    failed->addSpacing(28);
    _d->retry = new AppButton(QStringLiteral("Try again"), _d->failedView);
    _d->retry->setObjectName(QStringLiteral("postLoginSyncRetryButton"));
    _d->retry->setSize(AppButtonSize::lg);
    connect(_d->retry, &AppInteraction::tapped, this, [this] { retry(); });
    failed->addWidget(_d->retry, 0, Qt::AlignHCenter);
    layout->addWidget(_d->failedView);

    _d->flowStartMicros = Clock::instance().monotonicMicros();
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] {
        restyle();
        update();
    });
    restyle();
    render();
    QTimer::singleShot(0, this, [this] { startSync(); });
}

PostLoginSyncScreen::~PostLoginSyncScreen()
{
    _d->flowTimer.cancel();
}

void PostLoginSyncScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    runFlow(true);
}

void PostLoginSyncScreen::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    runFlow(false);
}

void PostLoginSyncScreen::runFlow(bool run)
{
    if (!run) {
        _d->flowTimer.cancel();
        return;
    }
    if (_d->flowTimer.isActive())
        return;
    // The flow repeats every 1.8 s from when the page was made; with reduced
    // motion it stands still.
    QPointer<PostLoginSyncScreen> self(this);
    _d->flowTimer = _d->scheduler->periodic(33, [self] {
        if (!self)
            return;
        const bool still = ReducedMotion::instance().enabled();
        const qint64 elapsedMs = (Clock::instance().monotonicMicros() - self->_d->flowStartMicros) / 1000;
        const double phase = still ? 0.5 : static_cast<double>(elapsedMs % kFlowPeriodMs) / kFlowPeriodMs;
        self->_d->flow->setPhase(phase, still);
    });
}

bool PostLoginSyncScreen::isFlowing() const
{
    return _d->flowTimer.isActive();
}

double PostLoginSyncScreen::progress() const
{
    return _d->progress;
}

QString PostLoginSyncScreen::statusText() const
{
    return _d->status;
}

bool PostLoginSyncScreen::hasFailed() const
{
    return _d->failed;
}

std::optional<QString> PostLoginSyncScreen::failureDetail() const
{
    return _d->detail;
}

int PostLoginSyncScreen::runsFinished() const
{
    return _d->runsFinished;
}

QString PostLoginSyncScreen::percentText(double progress)
{
    return QString::number(static_cast<long long>(std::trunc(progress * 100))) + QLatin1Char('%');
}

void PostLoginSyncScreen::showForPreview(double progress, const QString& status, bool failed,
                                         std::optional<QString> detail)
{
    _d->left = true; // a preview goes nowhere
    _d->progress = progress;
    _d->status = status;
    _d->failed = failed;
    _d->detail = std::move(detail);
    _d->bar->restart(progress);
    render();
}

void PostLoginSyncScreen::retry()
{
    _d->failed = false;
    _d->progress = 0;
    _d->status = InitialSyncProgress::restoringMessages();
    _d->bar->restart(0);
    render();
    startSync();
}

void PostLoginSyncScreen::startSync()
{
    if (_d->left)
        return;
    const AppAuthState auth = _d->state->read(authProvider).state();
    if (!auth.user) {
        landOnTasks();
        return;
    }
    if (_d->steps.setUpNotifications)
        spawn(_d->steps.setUpNotifications(), "notification set-up");

    QPointer<PostLoginSyncScreen> self(this);
    PostLoginSyncSteps::Progress progress = [self](double fraction, const QString& status) {
        if (self)
            self->applyProgress(fraction, status);
    };
    spawn(postLoginSyncRun(self, _d->steps, auth.user->id, progress,
                           [self](bool ok, std::optional<QString> detail) {
                               if (self)
                                   self->finishRun(ok, std::move(detail));
                           }),
          "post-login sync");
}

void PostLoginSyncScreen::landOnTasks()
{
    _d->left = true;
    // The landing chooses the section, as a tap on the rail would.
    _d->state->read(navigationProvider)
        .setActiveFeature(QStringLiteral("tasks"), NavigationNotifier::getDefaultSubFeature(QStringLiteral("tasks")));
    if (_d->navigate)
        _d->navigate(QStringLiteral("/tasks"));
}

void PostLoginSyncScreen::applyProgress(double fraction, const QString& status)
{
    _d->progress = fraction;
    _d->status = status;
    render();
}

void PostLoginSyncScreen::finishRun(bool ok, std::optional<QString> detail)
{
    ++_d->runsFinished;
    if (_d->left)
        return;
    if (ok) {
        // The rail and the first list open in the workspace the person last used, not in their own
        // space for the moment the teams and the synced choice take to arrive.
        QPointer<PostLoginSyncScreen> self(this);
        _d->steps.whenWorkspaceChosen(this, [self] {
            if (self && !self->_d->left)
                self->landOnTasks();
        });
        return;
    }
    _d->detail = std::move(detail);
    _d->failed = true;
    render();
}

void PostLoginSyncScreen::render()
{
    _d->syncingView->setVisible(!_d->failed);
    _d->failedView->setVisible(_d->failed);
    _d->status_->setText(_d->status);
    _d->percent->setText(percentText(_d->progress));
    _d->flow->setProgress(_d->progress);
    _d->bar->setProgress(_d->progress);
    const QString detail = _d->detail.value_or(QString());
    // Two lines at most, cut with an ellipsis.
    const QFontMetricsF metrics(_d->failedDetail->font());
    const QString cut = metrics.elidedText(detail, Qt::ElideRight, kPostLoginSyncColumn * 2 - 40);
    _d->failedDetail->setText(cut);
    _d->failedDetail->setToolTip(detail);
    _d->failedDetail->setVisible(_d->detail.has_value() && !detail.isEmpty());
}

void PostLoginSyncScreen::restyle()
{
    const AppTokens& tokens = currentTokens();
    _d->eyebrow->setFont(postLoginSyncFont(600, 10, 2.4));
    postLoginSyncColour(_d->eyebrow, withOpacity(tokens.colors.mePrimary, 0.9));
    for (QLabel* title : {_d->title, _d->failedTitle}) {
        title->setFont(postLoginSyncFont(600, 20, -0.2));
        postLoginSyncColour(title, tokens.colors.label);
    }
    for (QLabel* body : {_d->status_, _d->failedBody}) {
        body->setFont(postLoginSyncFont(400, 14));
        postLoginSyncColour(body, tokens.colors.secondaryLabel);
    }
    _d->percent->setFont(postLoginSyncFont(500, 13));
    postLoginSyncColour(_d->percent, tokens.colors.tertiaryLabel);
    _d->failedDetail->setFont(postLoginSyncFont(400, 10));
    postLoginSyncColour(_d->failedDetail, tokens.colors.tertiaryLabel);
}

void PostLoginSyncScreen::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    QLinearGradient ground(0, 0, 0, height());
    ground.setColorAt(0, tokens.colors.surfaceDetail);
    ground.setColorAt(1, tokens.colors.systemBackground);
    painter.fillRect(rect(), ground);
}

} // namespace tolvik
