#include "screens/forwarding/share_sent_moment.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/dashboard/message_knowledge_reward.h"
#include "providers/state/state_container.h"
#include "providers/wallet/reward_celebration_notifier.h"
#include "providers/wallet/knowledge_reward_lookup.h"
#include "utils/async/async_errors.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/async/with_timeout.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/motion_mark.h"
#include "widgets/wallet/reward_celebration_card.h"

#include <QEasingCurve>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <memory>

namespace tolvik {

namespace share_moment_detail {

constexpr qint64 kBadgeGrowMs = 450;
constexpr char32_t kCheckGlyph = 0xE06C;
constexpr int kCountdownSeconds = 5;

// Resumes after `ms` on the process scheduler.
QCoro::Task<void> shareMomentDelay(qint64 ms)
{
    Completer<> done;
    Scheduler::instance().singleShot(ms, [done]() mutable { done.complete(); });
    return done.task();
}

QWidget* shareMomentFooter(const QString& text, bool checking)
{
    const AppTokens& tokens = currentTokens();
    const RewardCardTextStyle style = rewardCardSubtitleStyle(tokens);
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("shareMomentFooter"));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* label = new QLabel(text, footer);
    label->setObjectName(QStringLiteral("shareMomentFooterText"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(style.font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(!checking);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    row->addStretch();
    if (checking)
        row->addWidget(new Spinner(14, tokens.color(ColorRole::TextSecondary), footer));
    else
        label->setAccessibleDescription(text); // read out as it appears
    row->addWidget(label);
    row->addStretch();
    return footer;
}

struct OpenedMoment
{
    QPointer<ShareSentMoment> moment;
    Completer<bool> result;
    std::shared_ptr<bool> landed;
};

OpenedMoment openShareSentMoment(QWidget* window, QWidget* avatar, bool rewards, std::function<void()> onAwarded,
                                 int moreCount, const QString& name, StateContainer* state)
{
    OpenedMoment opened{nullptr, Completer<bool>(), std::make_shared<bool>(false)};
    ShareSentMoment::Inputs inputs;
    inputs.avatar = avatar;
    inputs.name = name;
    inputs.moreCount = moreCount;
    inputs.rewards = rewards;
    inputs.fetchReward = knowledgeRewardLookup(state);
    inputs.onAwarded = std::move(onAwarded);
    if (rewards && state)
        inputs.celebration = &state->read(rewardCelebrationProvider);
    inputs.animationsOff = ReducedMotion::instance().enabled();
    auto holder = std::make_shared<QPointer<ShareSentMoment>>();
    inputs.onDismissed = [holder, result = opened.result, landed = opened.landed]() mutable {
        if (result.isDone())
            return;
        if (*holder) {
            (*holder)->hide();
            (*holder)->deleteLater();
        }
        result.complete(*landed);
    };
    opened.moment = new ShareSentMoment(std::move(inputs), window);
    *holder = opened.moment;
    opened.moment->QWidget::show();
    opened.moment->raise();
    return opened;
}

QCoro::Task<void> watchPostedIds(QCoro::Task<std::optional<QStringList>> postedIds, QPointer<ShareSentMoment> moment,
                                 std::shared_ptr<bool> landed, Completer<bool> result)
{
    std::optional<QStringList> ids;
    try {
        ids = co_await std::move(postedIds);
    } catch (const std::exception&) {
        co_return; // the opener reports a failed send itself
    }
    if (!result.isDone() && ids && !ids->isEmpty())
        *landed = true;
    if (moment)
        moment->deliver(ids);
}

} // namespace share_moment_detail

QString shareMomentTitle(int moreCount, const QString& name, bool landed)
{
    const QString suffix = moreCount < 1 ? QString() : QStringLiteral(" + %1 more").arg(moreCount);
    if (landed)
        return QStringLiteral("Sent to ") + name + suffix;
    return QStringLiteral("Sending to ") + name + suffix + QStringLiteral("…");
}

ShareMomentAvatar::ShareMomentAvatar(QWidget* avatar, bool animationsOff, QWidget* parent)
    : QWidget(parent), _animationsOff(animationsOff)
{
    setObjectName(QStringLiteral("shareMomentAvatar"));
    setFixedSize(sizeHint());
    if (avatar) {
        avatar->setParent(this);
        avatar->setGeometry(0, 0, 56, 56);
        avatar->show();
    }
}

ShareMomentAvatar::~ShareMomentAvatar()
{
    _growTimer.cancel();
}

void ShareMomentAvatar::setLanded(bool landed)
{
    if (landed == _landed)
        return;
    _landed = landed;
    _growTimer.cancel();
    if (!landed || _animationsOff) {
        _badgeScale = landed ? 1 : 0;
        update();
        return;
    }
    _badgeScale = 0;
    _growStartMicros = Clock::instance().monotonicMicros();
    QPointer<ShareMomentAvatar> self(this);
    _growTimer = Scheduler::instance().periodic(16, [self] {
        if (self)
            self->tick();
    });
}

void ShareMomentAvatar::tick()
{
    const double elapsed = double(Clock::instance().monotonicMicros() - _growStartMicros) / 1000.0;
    const double t = std::min(1.0, elapsed / double(share_moment_detail::kBadgeGrowMs));
    _badgeScale = QEasingCurve(QEasingCurve::OutElastic).valueForProgress(t);
    if (t >= 1) {
        _badgeScale = 1;
        _growTimer.cancel();
    }
    update();
}

void ShareMomentAvatar::paintEvent(QPaintEvent*)
{
    if (!_landed || _badgeScale <= 0)
        return;
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The badge overhangs the 56-point square by 2 points at the bottom right.
    const QPointF centre(56 + 2 - 11, 56 + 2 - 11);
    painter.translate(centre);
    painter.scale(_badgeScale, _badgeScale);
    const QRectF circle(-11, -11, 22, 22);
    painter.setPen(QPen(tokens.color(ColorRole::Surface), 2));
    painter.setBrush(tokens.color(ColorRole::Accent));
    painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    paintAppGlyph(painter, circle, share_moment_detail::kCheckGlyph, 14, tokens.color(ColorRole::OnAccent));
}

ShareSentMoment::ShareSentMoment(Inputs inputs, QWidget* host)
    : QWidget(host)
    , _in(std::move(inputs))
    , _scrim(new RewardCelebrationScrim(this))
    , _card(new RewardCelebrationCard(_scrim))
    , _badge(new ShareMomentAvatar(_in.avatar, _in.animationsOff))
{
    setObjectName(QStringLiteral("shareSentMoment"));
    if (host)
        setGeometry(host->rect());
    _scrim->setGeometry(rect());
    auto* centre = new QGridLayout(_scrim);
    centre->addWidget(_card, 0, 0, Qt::AlignCenter);
    _card->setLeading(_badge);
    _card->setDetail(QStringLiteral("Thanks for sharing something useful"));
    _card->setAnimationsOff(_in.animationsOff);
    connect(_scrim, &RewardCelebrationScrim::tapped, this, &ShareSentMoment::finish);
    connect(_card, &RewardCelebrationCard::closeRequested, this, &ShareSentMoment::finish);
    rebuild();

    after(kShownLongEnoughMs, [this] {
        _shownLongEnough = true;
        if (_finishWaiting)
            finish();
    });
    after(kNoIdsCloseMs, [this] {
        if (!_landedIds)
            finish();
    });
    if (_in.rewards) {
        after(kRewardDeadlineMs, [this] {
            if (!_decided)
                finish();
        });
    }
}

ShareSentMoment::~ShareSentMoment()
{
    for (TimerHandle& timer : _timers)
        timer.cancel();
    releaseClaims(true);
}

QCoro::Task<bool> ShareSentMoment::show(QWidget* window, QWidget* avatar, bool rewards,
                                        QCoro::Task<std::optional<QStringList>> postedIds,
                                        std::function<void()> onAwarded, int moreCount, QString name,
                                        StateContainer* state)
{
    share_moment_detail::OpenedMoment opened =
        share_moment_detail::openShareSentMoment(window, avatar, rewards, std::move(onAwarded), moreCount, name, state);
    const Completer<bool> result = opened.result;
    spawn(share_moment_detail::watchPostedIds(std::move(postedIds), opened.moment, opened.landed, opened.result),
          "share moment ids");
    co_return co_await result.task();
}

void ShareSentMoment::after(qint64 ms, std::function<void()> callback)
{
    QPointer<ShareSentMoment> self(this);
    _timers.append(Scheduler::instance().singleShot(ms, [self, callback = std::move(callback)] {
        if (self)
            callback();
    }));
}

void ShareSentMoment::deliver(const std::optional<QStringList>& ids)
{
    if (_finished || !ids || ids->isEmpty())
        return;
    _landedIds = ids;
    rebuild();
    if (!_in.rewards) {
        after(kRewardsOffCloseMs, [this] { finish(); });
        return;
    }
    after(kGraceMs, [this] { _graceOver = true; });
    if (_in.celebration) {
        for (const QString& id : *ids) {
            const QString key = QStringLiteral("message:") + id;
            _in.celebration->queue().claim(key);
            _in.celebration->publish();
            _claims.append(key);
        }
    }
    spawn(pollUntilDecided(*ids), "share moment reward");
}

QCoro::Task<void> ShareSentMoment::pollUntilDecided(QStringList ids)
{
    const QPointer<ShareSentMoment> self(this);
    const FetchReward fetch = _in.fetchReward;
    while (true) {
        try {
            co_await share_moment_detail::shareMomentDelay(kPollGapMs);
        } catch (const BrokenPromiseError&) {
            co_return; // the scheduler went away with the window
        }
        if (!self || self->_finished)
            co_return;
        std::optional<MessageKnowledgeReward> answer;
        try {
            answer = co_await withTimeout(fetch(ids), kRewardRequestMs);
        } catch (const std::exception&) {
            answer.reset(); // no answer this pass; the next one asks again
        }
        if (!self || self->_finished)
            co_return;
        if (answer && self->settle(*answer))
            co_return;
    }
}

bool ShareSentMoment::settle(const MessageKnowledgeReward& reward)
{
    switch (reward.status) {
    case KnowledgeRewardStatus::Pending:
        return false;
    case KnowledgeRewardStatus::Awarded:
        _decided = true;
        _points = reward.points;
        _countdownLeft = share_moment_detail::kCountdownSeconds;
        rebuild();
        if (_in.onAwarded)
            _in.onAwarded();
        {
            QPointer<ShareSentMoment> self(this);
            _timers.append(Scheduler::instance().periodic(1000, [self] {
                if (self)
                    self->tickCountdown();
            }));
        }
        after(kAwardCloseMs, [this] { finish(); });
        return true;
    case KnowledgeRewardStatus::AlreadyShared:
        explain(reward.byYou ? QStringLiteral("You've already shared this link")
                             : QStringLiteral("Already shared in this workspace"));
        return true;
    case KnowledgeRewardStatus::None:
        if (!reward.reason && !_graceOver)
            return false;
        if (reward.notUseful()) {
            explain(QStringLiteral("No points: not rated as learning content"));
            return true;
        }
        break;
    case KnowledgeRewardStatus::Unscored:
        break;
    }
    _decided = true;
    if (_shownLongEnough)
        finish();
    else
        _finishWaiting = true;
    return true;
}

void ShareSentMoment::explain(const QString& text)
{
    _decided = true;
    _note = text;
    rebuild();
    after(kExplainCloseMs, [this] { finish(); });
}

void ShareSentMoment::tickCountdown()
{
    if (!_countdownLeft || *_countdownLeft <= 0)
        return;
    _countdownLeft = *_countdownLeft - 1;
    rebuild();
}

void ShareSentMoment::finish()
{
    if (_finished)
        return;
    _finished = true;
    for (TimerHandle& timer : _timers)
        timer.cancel();
    _timers.clear();
    releaseClaims(false);
    if (_in.onDismissed)
        _in.onDismissed();
}

void ShareSentMoment::releaseClaims(bool deferred)
{
    if (!_in.celebration || _claims.isEmpty())
        return;
    const bool shown = _points.has_value();
    const QStringList keys = std::exchange(_claims, {});
    QPointer<RewardCelebrationNotifier> holder(_in.celebration);
    const auto hand = [holder, keys, shown] {
        if (!holder || holder->isDisposed())
            return;
        for (const QString& key : keys) {
            holder->queue().release(key, shown);
            holder->publish();
        }
    };
    if (deferred)
        QMetaObject::invokeMethod(holder.data(), hand, Qt::QueuedConnection);
    else
        hand();
}

QString ShareSentMoment::title() const
{
    return _card->title();
}

QString ShareSentMoment::footerText() const
{
    return _shownFooter;
}

void ShareSentMoment::rebuild()
{
    const bool landed = _landedIds.has_value();
    _badge->setLanded(landed);
    _card->setTitle(shareMomentTitle(_in.moreCount, _in.name, landed));
    if (_points)
        _card->setAmounts(CurrencyAmounts{{QStringLiteral("knowledge"), qint64(*_points)}});
    else
        _card->setAmounts(std::nullopt);
    _card->setCountdown(_countdownLeft);
    QString footer;
    bool checking = false;
    if (_note) {
        footer = *_note;
    } else if (landed && _in.rewards) {
        footer = QStringLiteral("Checking for knowledge points…");
        checking = true;
    }
    if (footer != _shownFooter) {
        _shownFooter = footer;
        _card->setFooter(footer.isEmpty() ? nullptr : share_moment_detail::shareMomentFooter(footer, checking));
    }
}

} // namespace tolvik
