#pragma once

#include "models/wallet/currency_amounts.h"
#include "models/wallet/currency_theme.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class WalletCard;

// One currency amount on a 12 % tint of its colour: the glyph, and the text unless `iconOnly`
// (then the text is the tooltip). A negative amount shows in the error colour.
class CurrencyAmountChip final : public QWidget
{
    Q_OBJECT

public:
    CurrencyAmountChip(QString key, qint64 amount, QString text, bool iconOnly, double iconSize, double sidePadding,
                       CurrencyTokenTable tokens, QWidget* parent = nullptr);

    QString key() const { return _key; }
    qint64 amount() const { return _amount; }
    QString text() const { return _text; }
    bool iconOnly() const { return _iconOnly; }
    // Tapped chips tell it (balance chips); others ignore presses.
    void setTappable(bool tappable);
    QColor shownColor() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped(const QString& key, qint64 amount);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString _key;
    qint64 _amount;
    QString _text;
    bool _iconOnly;
    double _iconSize;
    double _sidePadding;
    CurrencyTokenTable _tokens;
    bool _tappable = false;
};

// The balances on a card: the six fixed currencies and the tokens held, one chip each. Compact:
// icons and amounts in one sideways row, the name in the tooltip; wide: "Name: amount", wrapping.
class CurrencyBalanceStrip final : public QWidget
{
    Q_OBJECT

public:
    CurrencyBalanceStrip(const CurrencyAmounts& balances, bool compact, const CurrencyTokenTable& tokens,
                         QWidget* parent = nullptr);
    QList<CurrencyAmountChip*> chips() const { return _chips; }

Q_SIGNALS:
    void chosen(const QString& key, qint64 amount);

private:
    QList<CurrencyAmountChip*> _chips;
};

// What a history card shows.
struct CurrencyHistoryCardView
{
    QString title;
    std::optional<QString> taskId;
    QString reason;
    QString dateText;
    CurrencyAmounts amounts;
    std::optional<qint64> rating;     // task cards: the task's gratification rating
    std::optional<QString> feedback;  // task cards: the task's completion feedback
};

// A task's card: the title, the date, the rating's faces and the feedback when rated 1 to 5,
// and a chip per non-zero amount (tokens included). A tap with a task id tells `opened`.
class CurrencyTaskCard final : public QWidget
{
    Q_OBJECT

public:
    CurrencyTaskCard(const CurrencyHistoryCardView& view, bool compact, const CurrencyTokenTable& tokens,
                     QWidget* parent = nullptr);
    QList<CurrencyAmountChip*> chips() const { return _chips; }
    // The faces' row and the feedback while shown.
    QWidget* ratingRow() const { return _ratingRow; }
    QString ratingLabel() const { return _ratingLabel; }
    QString feedbackText() const { return _feedback; }
    QString title() const { return _title; }

Q_SIGNALS:
    void opened(const QString& taskId);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString _title;
    std::optional<QString> _taskId;
    QList<CurrencyAmountChip*> _chips;
    QWidget* _ratingRow = nullptr;
    QString _ratingLabel;
    QString _feedback;
};

// Any other transaction: the reason's glyph and title, the date, its one amount. No action.
class CurrencyActivityCard final : public QWidget
{
    Q_OBJECT

public:
    CurrencyActivityCard(const CurrencyHistoryCardView& view, bool compact, const CurrencyTokenTable& tokens,
                         QWidget* parent = nullptr);
    QList<CurrencyAmountChip*> chips() const { return _chips; }
    QString title() const { return _title; }
    char32_t glyph() const { return _glyph; }

private:
    QString _title;
    char32_t _glyph = 0;
    QList<CurrencyAmountChip*> _chips;
};

} // namespace tolvik
