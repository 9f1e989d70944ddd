#include "screens/auth/password_strength_indicator.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

constexpr double kStrengthBarHeight = 4;
constexpr double kStrengthRowHeight = 18;
constexpr double kStrengthGap = 8;
constexpr double kStrengthChipLineGap = 4;

QFont strengthLabelFont()
{
    return AppleTypography::role(500, 12).toFont();
}

QFont strengthChipFont()
{
    return AppleTypography::role(500, 10).toFont();
}

} // namespace

PasswordStrengthIndicator::PasswordStrengthIndicator(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("passwordStrengthIndicator"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setVisible(false);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

void PasswordStrengthIndicator::setPassword(const QString& password)
{
    _password = password;
    _score = PasswordValidator::calculatePasswordStrength(password);
    _validation = PasswordValidator::validatePassword(password);
    setVisible(!password.isEmpty());
    updateGeometry();
    update();
}

QString PasswordStrengthIndicator::label() const
{
    return _password.isEmpty() ? QString() : passwordStrengthLabel(passwordStrengthOf(_score));
}

QStringList PasswordStrengthIndicator::chipLabels()
{
    return {QStringLiteral("8+ chars"), QStringLiteral("A-Z"), QStringLiteral("a-z"), QStringLiteral("0-9"),
            QStringLiteral("!@#")};
}

QColor PasswordStrengthIndicator::strengthColor(PasswordStrength strength, const AppTokens& tokens)
{
    switch (strength) {
    case PasswordStrength::weak:
        return tokens.colors.destructive;
    case PasswordStrength::fair:
        return tokens.colors.warning;
    case PasswordStrength::good:
        return tokens.colors.accentCyan;
    case PasswordStrength::strong:
        return tokens.colors.success;
    }
    return tokens.colors.destructive;
}

QList<QRectF> PasswordStrengthIndicator::chipRects(int width) const
{
    const QFontMetricsF metrics(strengthChipFont());
    const double chipHeight = metrics.height() + 4;
    QList<QRectF> rects;
    double x = 0;
    double y = kStrengthRowHeight + kStrengthGap;
    for (const QString& text : chipLabels()) {
        const double chipWidth = metrics.horizontalAdvance(text) + 12 + 2;
        if (x > 0 && x + chipWidth > width) {
            x = 0;
            y += chipHeight + kStrengthChipLineGap;
        }
        rects.append(QRectF(x, y, chipWidth, chipHeight));
        x += chipWidth + kStrengthGap;
    }
    return rects;
}

int PasswordStrengthIndicator::heightForWidth(int width) const
{
    if (_password.isEmpty())
        return 0;
    const QList<QRectF> rects = chipRects(std::max(width, 1));
    return static_cast<int>(std::ceil(rects.last().bottom()));
}

QSize PasswordStrengthIndicator::sizeHint() const
{
    const int width = 320;
    return {width, heightForWidth(width)};
}

QSize PasswordStrengthIndicator::minimumSizeHint() const
{
    return {0, heightForWidth(width() > 0 ? width() : 320)};
}

void PasswordStrengthIndicator::paintEvent(QPaintEvent*)
{
    if (_password.isEmpty())
        return;
    const AppTokens& tokens = currentTokens();
    const QColor colour = strengthColor(passwordStrengthOf(_score), tokens);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The bar takes what the word leaves.
    const QFont labelFont = strengthLabelFont();
    const QString word = label();
    const double wordWidth = QFontMetricsF(labelFont).horizontalAdvance(word);
    const double barWidth = std::max(0.0, width() - wordWidth - kStrengthGap);
    const QRectF track(0, (kStrengthRowHeight - kStrengthBarHeight) / 2, barWidth, kStrengthBarHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.ink(12));
    painter.drawRoundedRect(track, 2, 2);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(barWidth * _score / 100.0, kStrengthBarHeight)), 2, 2);
    painter.setFont(labelFont);
    painter.setPen(colour);
    painter.drawText(QRectF(barWidth + kStrengthGap, 0, wordWidth + 1, kStrengthRowHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, word);

    const bool met[] = {_validation.hasMinLength, _validation.hasUppercase, _validation.hasLowercase,
                        _validation.hasNumber, _validation.hasSpecialChar};
    const QStringList labels = chipLabels();
    const QList<QRectF> rects = chipRects(width());
    painter.setFont(strengthChipFont());
    for (int i = 0; i < rects.size(); ++i) {
        const QRectF box = rects[i].adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor success = tokens.colors.success;
        painter.setBrush(met[i] ? withOpacity(success, 0.12) : tokens.ink(8));
        painter.setPen(QPen(met[i] ? withOpacity(success, 0.30) : tokens.ink(15), 1));
        painter.drawRoundedRect(box, 12, 12);
        painter.setPen(met[i] ? success : tokens.colors.secondaryLabel);
        painter.drawText(rects[i], Qt::AlignCenter, labels[i]);
    }
}

} // namespace tolvik
