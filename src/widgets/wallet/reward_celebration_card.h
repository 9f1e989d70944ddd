#pragma once

#include "models/wallet/currency_amounts.h"
#include "models/wallet/currency_theme.h"

#include <QColor>
#include <QFont>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVariantAnimation;
class QVBoxLayout;

namespace tolvik {

struct AppTokens;

// The text style of a reward card's subtitle: the small body style at 12 points, secondary colour.
struct RewardCardTextStyle
{
    QFont font;
    QColor color;
};
RewardCardTextStyle rewardCardSubtitleStyle(const AppTokens& tokens);

// A tinted 56-point circle holding the icon of a kind of reward.
class RewardKindBadge : public QWidget
{
    Q_OBJECT

public:
    explicit RewardKindBadge(const QString& kind, QWidget* parent = nullptr);
    QString kind() const { return _kind; }
    static char32_t glyphFor(const QString& kind);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _kind;
};

// One currency's capsule: icon and "+N Name" in the currency's colour; the number counts up
// over 400 ms unless motion is reduced.
class RewardSegment : public QWidget
{
    Q_OBJECT

public:
    RewardSegment(const QString& key, qint64 amount, const QMap<QString, QString>& labels, bool reduceMotion,
                  const CurrencyTokenTable& tokens = {}, QWidget* parent = nullptr);
    QString text() const;
    QString key() const { return _key; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _key;
    qint64 _amount;
    qint64 _shown;
    QMap<QString, QString> _labels;
    CurrencyTokenTable _tokens;
    QVariantAnimation* _count = nullptr;
};

// The amounts of a reward as capsules in map order, the detail below.
class RewardPill : public QWidget
{
    Q_OBJECT

public:
    RewardPill(const CurrencyAmounts& amounts, const QMap<QString, QString>& labels,
               const std::optional<QString>& detail, bool reduceMotion, const CurrencyTokenTable& tokens = {},
               QWidget* parent = nullptr);
    // "+20 Credits": the currency's own name, else the label given for the key, else the key.
    static QString label(const QString& key, qint64 amount, const QMap<QString, QString>& labels,
                         const CurrencyTokenTable& tokens = {});
    QList<RewardSegment*> segments() const { return _segments; }

private:
    QList<RewardSegment*> _segments;
};

// "Got it" with a ring filling as the card waits to close by itself. Never takes focus.
class RewardCountdownButton : public QWidget
{
    Q_OBJECT

public:
    explicit RewardCountdownButton(QWidget* parent = nullptr);
    void setProgress(double progress);
    double progress() const { return _progress; }
    void setSuffix(const QString& suffix);
    QString text() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double _progress = 0;
    QString _suffix;
    bool _down = false;
};

// The reward card, at most 300 points wide: the leading view, the title and either the amounts
// (pill, subtitle, countdown button) or the footer.
class RewardCelebrationCard : public QWidget
{
    Q_OBJECT

public:
    explicit RewardCelebrationCard(QWidget* parent = nullptr);

    // Owned by the card from here on; the earlier one is deleted.
    void setLeading(QWidget* leading);
    QWidget* leading() const { return _leading; }
    void setTitle(const QString& title);
    QString title() const;
    // None: no pill, subtitle or button; the footer shows instead.
    void setAmounts(const std::optional<CurrencyAmounts>& amounts, const QMap<QString, QString>& labels = {});
    bool hasAmounts() const { return _amounts.has_value(); }
    void setDetail(const std::optional<QString>& detail);
    void setSubtitle(const std::optional<QString>& subtitle);
    // Whole seconds left, shown after "Got it"; none shows no count.
    void setCountdown(std::optional<int> secondsLeft);
    // How far the ring of "Got it" is filled, 0 to 1.
    void setProgress(double progress);
    // Owned by the card; nullptr removes it.
    void setFooter(QWidget* footer);
    QWidget* footer() const { return _footer; }
    void setAnimationsOff(bool off);
    bool animationsOff() const { return _animationsOff; }
    void setTokens(const CurrencyTokenTable& tokens) { _tokens = tokens; }

    RewardPill* pill() const { return _pill; }
    RewardCountdownButton* button() const { return _gotIt; }

Q_SIGNALS:
    void closeRequested();
    // A press anywhere on the card outside its button.
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void refresh();

    QVBoxLayout* _column;
    QPointer<QWidget> _leading;
    QLabel* _title;
    QPointer<RewardPill> _pill;
    QLabel* _subtitle;
    RewardCountdownButton* _gotIt;
    QPointer<QWidget> _footer;
    std::optional<CurrencyAmounts> _amounts;
    QMap<QString, QString> _labels;
    std::optional<QString> _detail;
    CurrencyTokenTable _tokens;
    bool _animationsOff = false;
};

// A full-window 25 % black backdrop; a press on it outside its child asks to close.
class RewardCelebrationScrim : public QWidget
{
    Q_OBJECT

public:
    explicit RewardCelebrationScrim(QWidget* parent = nullptr);
    // 0 to 1 of the backdrop's dimming (its fade-in).
    void setOpacity(double opacity);
    double opacity() const { return _opacity; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double _opacity = 1;
};

} // namespace tolvik
