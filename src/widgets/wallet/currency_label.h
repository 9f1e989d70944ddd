#pragma once

#include "models/wallet/currency_theme.h"

#include <QString>
#include <QWidget>

namespace tolvik {

// A currency's icon (16 points, in its colour) and display name in the small body style, no
// wider than its content; the name is cut with an ellipsis when squeezed. The window's token table
// is a value the screen hands in, so a token shows its own name and colour.
class CurrencyLabel : public QWidget
{
    Q_OBJECT
public:
    explicit CurrencyLabel(QString currency, CurrencyTokenTable tokens = {}, QWidget* parent = nullptr);

    const QString& currency() const { return _currency; }
    void setCurrency(const QString& currency);
    void setTokens(const CurrencyTokenTable& tokens);
    // What is shown as the name.
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void changed();

    QString _currency;
    CurrencyTokenTable _tokens;
};

} // namespace tolvik
