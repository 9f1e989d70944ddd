#pragma once

#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tolvik {

class RewardCelebrationCard;
class RewardCelebrationNotifier;
class RewardCelebrationScrim;
class StateContainer;
struct MessageKnowledgeReward;

// "Sending to Ann…", then "Sent to Ann"; " + 2 more" for further targets.
QString shareMomentTitle(int moreCount, const QString& name, bool landed);

// The 56-point avatar of the first target; a check badge pops in once the copies landed.
class ShareMomentAvatar : public QWidget
{
public:
    explicit ShareMomentAvatar(QWidget* avatar, bool animationsOff = false, QWidget* parent = nullptr);
    ~ShareMomentAvatar() override;
    void setLanded(bool landed);
    bool landed() const { return _landed; }
    double badgeScale() const { return _badgeScale; }
    QSize sizeHint() const override { return {60, 60}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();

    bool _animationsOff;
    bool _landed = false;
    double _badgeScale = 0;
    qint64 _growStartMicros = 0;
    TimerHandle _growTimer;
};

// The short confirmation over the whole window after a share or a forward
// starts. Closes itself on a fixed timetable (see the constants), or at once
// on a tap; with rewards on it asks what the posted messages earned and holds
// back the window's own reward pop-ups for them meanwhile.
class ShareSentMoment : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 kShownLongEnoughMs = 800;
    static constexpr qint64 kNoIdsCloseMs = 5000;
    static constexpr qint64 kRewardDeadlineMs = 8000;
    static constexpr qint64 kRewardsOffCloseMs = 1200;
    static constexpr qint64 kGraceMs = 3000;
    static constexpr qint64 kPollGapMs = 500;
    static constexpr qint64 kRewardRequestMs = 1500;
    static constexpr qint64 kExplainCloseMs = 2500;
    static constexpr qint64 kAwardCloseMs = 5000;

    using FetchReward = std::function<QCoro::Task<MessageKnowledgeReward>(QStringList)>;

    struct Inputs
    {
        QWidget* avatar = nullptr; // owned by the moment from here on
        QString name;
        int moreCount = 0;
        bool rewards = false;
        FetchReward fetchReward;
        std::function<void()> onDismissed;
        std::function<void()> onAwarded;
        RewardCelebrationNotifier* celebration = nullptr;
        bool animationsOff = false;
    };

    // Fills `host` (the window's root). Call deliver() when the posted ids arrive.
    ShareSentMoment(Inputs inputs, QWidget* host);
    ~ShareSentMoment() override;

    // Opens the moment over `window` and answers, once it closed, whether the
    // posted ids arrived non-empty before that. `state` is the window's
    // container (for the reward pop-ups); `onAwarded` refreshes the wallet.
    [[nodiscard]] static QCoro::Task<bool> show(QWidget* window, QWidget* avatar, bool rewards,
                                                QCoro::Task<std::optional<QStringList>> postedIds,
                                                std::function<void()> onAwarded, int moreCount, QString name,
                                                StateContainer* state = nullptr);

    void deliver(const std::optional<QStringList>& ids);
    // Reads one reward answer; answers whether the reward question is decided.
    bool settle(const MessageKnowledgeReward& reward);
    // Closes now (a tap does the same).
    void finish();

    QString title() const;
    bool isFinished() const { return _finished; }
    bool isDecided() const { return _decided; }
    std::optional<int> points() const { return _points; }
    std::optional<QString> note() const { return _note; }
    const QStringList& claims() const { return _claims; }
    RewardCelebrationCard* card() const { return _card; }
    // The line under the title: the note, "Checking for knowledge points…", or empty.
    QString footerText() const;

private:
    void after(qint64 ms, std::function<void()> callback);
    QCoro::Task<void> pollUntilDecided(QStringList ids);
    void explain(const QString& text);
    void releaseClaims(bool deferred);
    void rebuild();
    void tickCountdown();

    Inputs _in;
    RewardCelebrationScrim* _scrim;
    RewardCelebrationCard* _card;
    ShareMomentAvatar* _badge;
    QList<TimerHandle> _timers;
    std::optional<QStringList> _landedIds;
    std::optional<int> _points;
    QStringList _claims;
    std::optional<QString> _note;
    std::optional<int> _countdownLeft;
    bool _decided = false;
    bool _finished = false;
    bool _shownLongEnough = false;
    bool _finishWaiting = false;
    bool _graceOver = false;
    QString _shownFooter;
};

} // namespace tolvik
