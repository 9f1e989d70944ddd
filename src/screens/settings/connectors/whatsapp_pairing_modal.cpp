#include "screens/settings/connectors/whatsapp_pairing_modal.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/connectivity/gateway_follow.h"
#include "providers/connectors/whatsapp_connection_notifier.h"
#include "providers/connectors/whatsapp_pairing_link.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "widgets/connectors/whatsapp_qr_image.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {

namespace {

constexpr char32_t kWhatsAppPairedGlyph = 0xE07C; // check-circle
constexpr int kWhatsAppPairingBodyHeight = 240;
constexpr qint64 kWhatsAppPairingCloseMs = 2000;
constexpr double kWhatsAppPairingDialogWidth = 400;


// The success mark: a 32-point check in the success colour.
class WhatsAppPairedMark : public QWidget
{
public:
    explicit WhatsAppPairedMark(QWidget* parent) : QWidget(parent) { setFixedSize(32, 32); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintAppGlyph(painter, QRectF(rect()), kWhatsAppPairedGlyph, 32, currentTokens().colors.success);
    }
};

QLabel* whatsAppPairingLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void whatsAppPairingColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

// Taken by value: the catch-up and the start may outlive the sheet.
QCoro::Task<void> whatsAppPairingStartOf(QPointer<WhatsAppPairingModal> self)
{
    if (self && !self->_stopped)
        co_await self->start();
}

QCoro::Task<void> whatsAppPairingReadOf(QPointer<WhatsAppPairingModal> self)
{
    if (self && !self->_stopped)
        co_await self->readQr();
}

QCoro::Task<void> whatsAppPairingApplyOf(QPointer<WhatsAppPairingModal> self, InboxEvent event)
{
    if (self && !self->_stopped)
        self->applyEvent(event);
    co_return;
}

WhatsAppPairingModal::WhatsAppPairingModal(Deps deps, QWidget* parent)
    : QWidget(parent)
    , _link(deps.link ? std::move(deps.link) : std::make_shared<WhatsAppPairingLink>())
    , _invalidateConnection(std::move(deps.invalidateConnection))
{
    setObjectName(QStringLiteral("whatsapp_pairing_modal"));
    const AppTokens& t = currentTokens();
    // The panel it is shown in pads it, paints the surface and, as a sheet, draws the handle.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* title = whatsAppPairingLabel(QStringLiteral("Connect WhatsApp"), this);
    title->setObjectName(QStringLiteral("whatsapp_pairing_title"));
    title->setFont(AppleTypography::role(AppleTypography::semibold(), 18).toFont());
    whatsAppPairingColour(title, t.color(ColorRole::TextPrimary));
    column->addWidget(title);

    auto* instruction = whatsAppPairingLabel(
        QStringLiteral("Open WhatsApp on your phone → Settings → Linked Devices → Link a Device, then scan the code below."),
        this);
    instruction->setObjectName(QStringLiteral("whatsapp_pairing_instruction"));
    instruction->setFont(AppleTypography::role(AppleTypography::regular(), 12).toFont());
    whatsAppPairingColour(instruction, t.color(ColorRole::TextSecondary));
    column->addWidget(instruction);

    _stack = new QStackedWidget(this);
    _stack->setObjectName(QStringLiteral("whatsapp_pairing_body"));
    _stack->setFixedHeight(kWhatsAppPairingBodyHeight);

    auto* donePage = new QWidget(_stack);
    auto* doneColumn = new QVBoxLayout(donePage);
    doneColumn->addStretch(1);
    doneColumn->addWidget(new WhatsAppPairedMark(donePage), 0, Qt::AlignHCenter);
    _doneText = whatsAppPairingLabel(QStringLiteral("Connected!"), donePage);
    whatsAppPairingColour(_doneText, t.color(ColorRole::TextPrimary));
    doneColumn->addWidget(_doneText);
    doneColumn->addStretch(1);
    _stack->addWidget(donePage);

    auto* loadingPage = new QWidget(_stack);
    auto* loadingColumn = new QVBoxLayout(loadingPage);
    loadingColumn->addWidget(new AppSpinner(AppSpinnerSize::lg, loadingPage), 0, Qt::AlignCenter);
    _stack->addWidget(loadingPage);

    _message = whatsAppPairingLabel(QString(), _stack);
    _message->setObjectName(QStringLiteral("whatsapp_pairing_error"));
    whatsAppPairingColour(_message, t.color(ColorRole::Error));
    _stack->addWidget(_message);

    _waiting = whatsAppPairingLabel(QStringLiteral("Waiting for QR…"), _stack);
    whatsAppPairingColour(_waiting, t.color(ColorRole::TextSecondary));
    _stack->addWidget(_waiting);

    auto* codePage = new QWidget(_stack);
    auto* codeColumn = new QVBoxLayout(codePage);
    _qrImage = new WhatsAppQrImage(codePage);
    codeColumn->addWidget(_qrImage, 0, Qt::AlignCenter);
    _stack->addWidget(codePage);
    column->addWidget(_stack);

    _retry = new AppButton(QStringLiteral("Retry"), this);
    _retry->setObjectName(QStringLiteral("whatsapp_pairing_retry"));
    connect(_retry, &AppInteraction::tapped, this, [this] {
        spawn(whatsAppPairingStartOf(QPointer<WhatsAppPairingModal>(this)), "whatsapp pairing retry");
    });
    column->addWidget(_retry, 0, Qt::AlignHCenter);

    QPointer<WhatsAppPairingModal> self(this);
    GatewayFollow::Options options;
    options.catchUpNow = false;
    options.onConnect = std::move(deps.onConnect);
    _live = std::make_unique<GatewayFollow>(
        [self](InboxEvent event) { return whatsAppPairingApplyOf(self, std::move(event)); },
        [self]() { return whatsAppPairingReadOf(self); },
        std::move(deps.events), std::move(options));
    render();
    spawn(whatsAppPairingStartOf(self), "whatsapp pairing start");
}

WhatsAppPairingModal::~WhatsAppPairingModal()
{
    stop();
}

void WhatsAppPairingModal::stop()
{
    _stopped = true;
    _closeTimer.cancel();
    if (_live)
        _live->dispose();
}

QCoro::Task<std::optional<bool>> WhatsAppPairingModal::show(QWidget* context, StateContainer* state, Deps deps)
{
    if (!deps.invalidateConnection && state) {
        QPointer<StateContainer> guard(state);
        deps.invalidateConnection = [guard] {
            if (guard)
                guard->invalidate(whatsAppConnectionProvider);
        };
    }
    if (!deps.link && state)
        deps.link = windowWhatsAppPairingLink(*state);
    if (state && (!deps.events || !deps.onConnect)) {
        const WhatsAppAccountFeed feed = state->read(whatsAppAccountFeedProvider).state();
        if (!deps.events)
            deps.events = feed.events;
        if (!deps.onConnect)
            deps.onConnect = feed.onConnect;
    }
    auto* modal = new WhatsAppPairingModal(std::move(deps));
    PanelRoute* route = modal->openOver(context);
    QPointer<PanelRoute> routeGuard(route);
    QObject::connect(modal, &WhatsAppPairingModal::finishedPaired, modal, [routeGuard] {
        if (routeGuard && !routeGuard->isFinished())
            routeGuard->close(true);
    });
    QPointer<WhatsAppPairingModal> modalGuard(modal);
    QCoro::Task<std::optional<std::any>> waiting = route->result();
    const std::optional<std::any> value = co_await waiting;
    // Closed: whatever the link says from now on is not this sheet's business.
    if (modalGuard)
        modalGuard->stop();
    if (!value || !value->has_value())
        co_return std::nullopt;
    if (const bool* paired = std::any_cast<bool>(&*value))
        co_return *paired;
    co_return std::nullopt;
}

QString WhatsAppPairingModal::friendlyError(const std::exception_ptr& error)
{
    return WhatsAppPairingLink::failureText(error);
}

WhatsAppPairingModal::Body WhatsAppPairingModal::body() const
{
    if (_done)
        return Body::done;
    if (_loading)
        return Body::loading;
    if (_error)
        return Body::error;
    if (!_qr)
        return Body::waiting;
    return Body::code;
}

QString WhatsAppPairingModal::bodyText() const
{
    switch (body()) {
    case Body::done:
        return _doneText->text();
    case Body::error:
        return *_error;
    case Body::waiting:
        return _waiting->text();
    case Body::loading:
    case Body::code:
        break;
    }
    return {};
}

QCoro::Task<void> WhatsAppPairingModal::start()
{
    QPointer<WhatsAppPairingModal> self(this);
    const WhatsAppPairingLink* link = _link.get();
    const quint64 run = ++_startRun;
    _loading = true;
    _error.reset();
    _qr.reset();
    _generatedAt.reset();
    render();
    try {
        const Json answer = co_await link->connect();
        if (!self || self->_stopped || self->_startRun != run || self->_done)
            co_return;
        if (JsonRead::text(answer, "status") == QLatin1String("active")) {
            self->onSuccess();
            co_return;
        }
        const auto qr = answer.is_object() ? answer.find("qr") : answer.end();
        const bool hasQr = answer.is_object() && qr != answer.end() && !qr->is_null();
        if (hasQr && !qr->is_string())
            throw std::runtime_error("the pairing code is not text");
        // A code an event brought meanwhile is newer than this answer.
        if (!self->_qr && hasQr)
            self->_qr = QString::fromStdString(qr->get<std::string>());
        self->_loading = false;
        self->render();
    } catch (...) {
        if (!self || self->_stopped || self->_startRun != run || self->_done)
            co_return;
        self->_error = friendlyError(std::current_exception());
        self->_loading = false;
        self->render();
    }
}

QCoro::Task<void> WhatsAppPairingModal::readQr()
{
    QPointer<WhatsAppPairingModal> self(this);
    const WhatsAppPairingLink* link = _link.get();
    if (_done)
        co_return;
    try {
        const Json answer = co_await link->connect();
        if (!self || self->_stopped || self->_done)
            co_return;
        if (JsonRead::text(answer, "status") == QLatin1String("active")) {
            self->onSuccess();
            co_return;
        }
        if (const std::optional<QString> qr = JsonRead::text(answer, "qr")) {
            self->_qr = *qr;
            // The next event's code replaces it whatever its time.
            self->_generatedAt.reset();
            self->render();
        }
    } catch (...) {
        logCaughtFailure(logCategory("connectors.whatsapp"), "pairing code re-read");
    }
}

void WhatsAppPairingModal::applyEvent(const InboxEvent& event)
{
    if (_stopped || _done)
        return;
    if (event.kind == QLatin1String("whatsapp.session_changed")) {
        if (JsonRead::text(event.data, "status") == QLatin1String("active"))
            onSuccess();
        return;
    }
    if (event.kind != QLatin1String("whatsapp.qr"))
        return;
    const auto textOrThrow = [&event](const char* key) -> std::optional<QString> {
        const auto found = event.data.is_object() ? event.data.find(key) : event.data.end();
        if (!event.data.is_object() || found == event.data.end() || found->is_null())
            return std::nullopt;
        if (!found->is_string())
            throw std::runtime_error(std::string("whatsapp.qr: ") + key + " is not text");
        return QString::fromStdString(found->get<std::string>());
    };
    const std::optional<QString> qr = textOrThrow("qr");
    const std::optional<QString> generatedAt = textOrThrow("generated_at");
    if (!qr)
        return;
    if (_generatedAt && generatedAt && !(*generatedAt > *_generatedAt))
        return;
    _qr = qr;
    _generatedAt = generatedAt;
    _loading = false;
    render();
}

void WhatsAppPairingModal::onSuccess()
{
    if (_stopped || _done)
        return;
    _done = true;
    render();
    if (_invalidateConnection)
        _invalidateConnection();
    QPointer<WhatsAppPairingModal> self(this);
    _closeTimer = Scheduler::instance().singleShot(kWhatsAppPairingCloseMs, [self] {
        if (self && !self->_stopped)
            Q_EMIT self->finishedPaired();
    });
}

void WhatsAppPairingModal::render()
{
    const Body shown = body();
    _stack->setCurrentIndex(static_cast<int>(shown));
    if (_error)
        _message->setText(*_error);
    _qrImage->setCode(_qr.value_or(QString()));
    _retry->setVisible(_error.has_value() && !_done);
}

PanelRoute* WhatsAppPairingModal::openOver(QWidget* context)
{
    // A bottom sheet on narrow windows, a dialog on desktop-wide ones.
    auto* panel = new AdaptivePanel(nullptr, this, {}, kWhatsAppPairingDialogWidth, 0, false, true);
    panel->setObjectName(QStringLiteral("whatsapp_pairing_panel"));
    PanelRouteOptions options;
    options.title = QStringLiteral("Connect WhatsApp");
    // Retry comes and goes with a failed start.
    options.followContentSize = true;
    return PanelRoute::open(context, panel, options);
}

} // namespace tolvik
