#pragma once

#include "core/auth/password_validator.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QWidget>

namespace tolvik {

struct AppTokens;

// The strength bar with its word and the five rule chips under a password.
// An empty password shows nothing and takes no space.
class PasswordStrengthIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit PasswordStrengthIndicator(QWidget* parent = nullptr);

    void setPassword(const QString& password);

    int score() const { return _score; }
    QString label() const;
    PasswordValidation validation() const { return _validation; }
    // "8+ chars", "A-Z", "a-z", "0-9", "!@#".
    static QStringList chipLabels();
    static QColor strengthColor(PasswordStrength strength, const AppTokens& tokens);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The chips' boxes, wrapped at `width`, below the bar row.
    QList<QRectF> chipRects(int width) const;

    QString _password;
    int _score = 0;
    PasswordValidation _validation;
};

} // namespace tolvik
