#pragma once

#include <QFont>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppButton;
struct AppTokens;

// The text style of a reward card's subtitle.
struct RewardCardTextStyle
{
    QFont font;
    QColor color;
};
RewardCardTextStyle rewardCardSubtitleStyle(const AppTokens& tokens);

// The reward card, at most 300 points wide: the leading view, the title and
// either the amounts (pill, detail line, counting-down "Got it") or the footer.
class RewardCelebrationCard : public QWidget
{
    Q_OBJECT

public:
    explicit RewardCelebrationCard(QWidget* parent = nullptr);

    // Owned by the card from here on; the earlier one is deleted.
    void setLeading(QWidget* leading);
    void setTitle(const QString& title);
    QString title() const;
    // None: no pill, detail or button; the footer shows instead.
    void setAmounts(const std::optional<QMap<QString, int>>& amounts, const QMap<QString, QString>& labels = {});
    bool hasAmounts() const { return _amounts.has_value(); }
    void setDetail(const QString& detail);
    // Whole seconds left on the "Got it" button; none hides the count.
    void setCountdown(std::optional<int> secondsLeft);
    // Owned by the card; nullptr removes it.
    void setFooter(QWidget* footer);
    QWidget* footer() const { return _footer; }
    void setAnimationsOff(bool off) { _animationsOff = off; }
    bool animationsOff() const { return _animationsOff; }

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QVBoxLayout* _column;
    QPointer<QWidget> _leading;
    QLabel* _title;
    QLabel* _pill;
    QLabel* _detail;
    AppButton* _gotIt;
    QPointer<QWidget> _footer;
    std::optional<QMap<QString, int>> _amounts;
    QMap<QString, QString> _labels;
    std::optional<int> _secondsLeft;
    bool _animationsOff = false;
};

// A full-window 25 % black backdrop; a press on it outside its child asks to close.
class RewardCelebrationScrim : public QWidget
{
    Q_OBJECT

public:
    explicit RewardCelebrationScrim(QWidget* parent = nullptr);

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tolvik
