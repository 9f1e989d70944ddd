#include "galleries/wallet/reward_popup_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/wallet/reward_celebration_notifier.h"
#include "screens/wallet/reward_celebration_host.h"
#include "widgets/common/overlay_host.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

RewardGranted rewardPopupFixture(const char* kind, const char* source, std::initializer_list<CurrencyAmounts::Entry> amounts)
{
    RewardGranted reward;
    reward.kind = QString::fromLatin1(kind);
    reward.sourceId = QString::fromLatin1(source);
    reward.amounts = CurrencyAmounts(amounts);
    return reward;
}

} // namespace

// The gallery's time stands still: the card shows as it is at its start, the same on every render.
class RewardPopupStillTime final : public Clock, public Scheduler
{
public:
    Instant now() const override { return Instant::fromSeconds(1714557600); }
    qint64 monotonicMicros() const override { return 0; }
    TimerHandle singleShot(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
    TimerHandle periodic(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
};

RewardPopupGallery::RewardPopupGallery(QWidget* parent)
    : QWidget(parent)
    , _time(std::make_unique<RewardPopupStillTime>())
    , _celebration(std::make_unique<RewardCelebrationNotifier>())
{
    resize(720, 520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    auto* room = new QLabel(QStringLiteral("Ann: Here is the design doc for the launch."), this);
    column->addWidget(room);
    column->addStretch();
    auto* composer = new QLineEdit(this);
    composer->setText(QStringLiteral("Thanks, reading it now"));
    column->addWidget(composer);
    auto* overlays = new OverlayHost(this);
    _host = std::make_unique<RewardCelebrationHost>(
        *_celebration, [overlays] { return overlays; }, *_time, *_time, [] { return true; });
    RewardGranted first = rewardPopupFixture("message", "m1", {{QStringLiteral("knowledge"), 5}});
    first.title = QStringLiteral("Knowledge earned");
    _celebration->offer(first);
    _celebration->offer(rewardPopupFixture("message", "m2", {{QStringLiteral("knowledge"), 3}}));
    RewardGranted document = rewardPopupFixture(
        "document", "d1", {{QStringLiteral("knowledge"), 4}, {QStringLiteral("gov:acme"), 2}});
    document.labels.insert(QStringLiteral("gov:acme"), QStringLiteral("Acorn"));
    _celebration->offer(document);
}

RewardPopupGallery::~RewardPopupGallery()
{
    _host.reset();
}

void RewardPopupGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
