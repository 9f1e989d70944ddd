#include "screens/wallet/reward_celebration_host.h"

#include "providers/state/listen.h"
#include "widgets/common/overlay_host.h"
#include "widgets/wallet/reward_celebration_card.h"

#include <QGridLayout>
#include <QTimer>

namespace tolvik {

namespace {

constexpr qint64 kRewardPopupTickMs = 50;

} // namespace

RewardCelebrationPopup::RewardCelebrationPopup(RewardCelebrationCardRef card, bool reduceMotion, Clock& clock,
                                               Scheduler& scheduler, QWidget* parent)
    : QWidget(parent)
    , _cardValue(std::move(card))
    , _reduceMotion(reduceMotion)
    , _clock(clock)
    , _scheduler(scheduler)
    , _scrim(new RewardCelebrationScrim(this))
    , _card(new RewardCelebrationCard(_scrim))
{
    setObjectName(QStringLiteral("rewardCelebrationPopup"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* centre = new QGridLayout(_scrim);
    centre->addWidget(_card, 0, 0, Qt::AlignCenter);
    _card->setAnimationsOff(_reduceMotion);
    _scrim->setOpacity(_reduceMotion ? 1 : 0);
    connect(_scrim, &RewardCelebrationScrim::tapped, this, &RewardCelebrationPopup::finish);
    connect(_card, &RewardCelebrationCard::tapped, this, &RewardCelebrationPopup::finish);
    connect(_card, &RewardCelebrationCard::closeRequested, this, &RewardCelebrationPopup::finish);
    _shownMicros = _clock.monotonicMicros();
    build();
    restartCountdown();
    // The haptic tap has no counterpart on this platform.
}

RewardCelebrationPopup::~RewardCelebrationPopup()
{
    _close.cancel();
    _ticks.cancel();
}

QString RewardCelebrationPopup::titleOf(const RewardCelebration& card)
{
    const std::optional<QString>& title = card.head().title;
    return title && !title->isEmpty() ? *title : QStringLiteral("Reward earned");
}

void RewardCelebrationPopup::build()
{
    _card->setLeading(new RewardKindBadge(_cardValue->head().kind));
    _card->setTitle(titleOf(*_cardValue));
    _card->setDetail(_cardValue->detail());
    _card->setAmounts(_cardValue->amounts(), _cardValue->labels());
    _card->setProgress(countdown());
}

void RewardCelebrationPopup::setCard(RewardCelebrationCardRef card)
{
    if (!card || card == _cardValue)
        return;
    const QStringList before = _cardValue->keys();
    const QStringList after = card->keys();
    _cardValue = std::move(card);
    build();
    if (_closed)
        return;
    const bool gained = std::any_of(after.cbegin(), after.cend(), [&](const QString& key) { return !before.contains(key); });
    if (gained)
        restartCountdown();
}

void RewardCelebrationPopup::restartCountdown()
{
    _startedMicros = _clock.monotonicMicros();
    _close.cancel();
    QPointer<RewardCelebrationPopup> self(this);
    _close = _scheduler.singleShot(kCloseMs, [self] {
        if (self)
            self->finish();
    });
    _card->setProgress(0);
}

double RewardCelebrationPopup::countdown() const
{
    const double elapsed = double(_clock.monotonicMicros() - _startedMicros) / 1000.0;
    return std::clamp(elapsed / double(kCloseMs), 0.0, 1.0);
}

void RewardCelebrationPopup::tick()
{
    _card->setProgress(countdown());
    if (!_reduceMotion) {
        const double faded = double(_clock.monotonicMicros() - _shownMicros) / 1000.0 / double(kFadeMs);
        _scrim->setOpacity(faded);
    }
}

void RewardCelebrationPopup::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _scrim->setGeometry(rect());
    if (_ticks.isActive() || _closed)
        return;
    // The ring and the fade move only while the pop-up is on screen.
    QPointer<RewardCelebrationPopup> self(this);
    _ticks = _scheduler.periodic(kRewardPopupTickMs, [self] {
        if (self)
            self->tick();
    });
    tick();
}

void RewardCelebrationPopup::hideEvent(QHideEvent* event)
{
    _ticks.cancel();
    QWidget::hideEvent(event);
}

void RewardCelebrationPopup::finish()
{
    if (_closed)
        return;
    _closed = true;
    _close.cancel();
    _ticks.cancel();
    Q_EMIT done();
}

RewardCelebrationHost::RewardCelebrationHost(RewardCelebrationNotifier& celebration, OverlayLookup overlays,
                                             Clock& clock, Scheduler& scheduler, std::function<bool()> reduceMotion,
                                             QObject* parent)
    : QObject(parent)
    , _celebration(&celebration)
    , _overlays(std::move(overlays))
    , _clock(clock)
    , _scheduler(scheduler)
    , _reduceMotion(std::move(reduceMotion))
{
    listen(celebration, this, [this](const RewardCelebrationState& state) { show(state.current); });
    // A card published before the host existed is not missed.
    show(celebration.state().current);
}

RewardCelebrationHost::~RewardCelebrationHost()
{
    remove();
}

void RewardCelebrationHost::remove()
{
    if (_popup) {
        _popup->hide();
        _popup->deleteLater();
    }
    _popup = nullptr;
}

void RewardCelebrationHost::show(const RewardCelebrationCardRef& card)
{
    if (!card) {
        remove();
        return;
    }
    if (_popup && !_popup->isClosed()) {
        const QStringList shown = _popup->card()->keys();
        const QStringList next = card->keys();
        const bool shares = std::any_of(next.cbegin(), next.cend(), [&](const QString& key) { return shown.contains(key); });
        if (shares) {
            _popup->setCard(card);
            return;
        }
    }
    OverlayHost* overlays = _overlays ? _overlays() : nullptr;
    if (!overlays) {
        // Nowhere to show it: its rewards are dropped unseen and the queue moves on.
        QPointer<RewardCelebrationNotifier> celebration = _celebration;
        const QStringList keys = card->keys();
        QTimer::singleShot(0, this, [celebration, keys] {
            if (celebration && !celebration->isDisposed())
                celebration->dismiss(keys);
        });
        return;
    }
    remove();
    ++_serial;
    auto* popup = new RewardCelebrationPopup(card, _reduceMotion && _reduceMotion(), _clock, _scheduler);
    popup->setObjectName(QStringLiteral("rewardCelebrationPopup%1").arg(_serial));
    _popup = popup;
    QPointer<RewardCelebrationPopup> entry(popup);
    connect(popup, &RewardCelebrationPopup::done, this, [this, entry] {
        if (!entry || entry != _popup)
            return;
        const QStringList keys = entry->card()->keys();
        remove();
        if (_celebration && !_celebration->isDisposed())
            _celebration->dismiss(keys);
    });
    OverlayOptions options;
    options.fillWindow = true;
    options.blocksInput = true;
    overlays->addOverlay(popup, OverlayLayer::Celebrations, options);
}

} // namespace tolvik
