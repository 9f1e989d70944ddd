#pragma once

#include "core/onboarding/onboarding_script.h"

#include <QWidget>

class QLabel;
class QVariantAnimation;

namespace tolvik {
class ReducedMotion;
}

namespace tolvik {

// One line of the first-run chat: Zimo's and Wendo's at the left behind their
// initial, the user's at the right, a system note centred in small italics.
// Marker lines and empty system lines draw nothing (the row stays hidden).
class OnboardingChatLine final : public QWidget
{
    Q_OBJECT

public:
    static constexpr QRgb kZimoAvatar = 0xFF1565C0;
    static constexpr QRgb kWendoAvatar = 0xFF2E7D32;
    static constexpr QRgb kUserBubble = 0xFF1A237E;

    explicit OnboardingChatLine(const OnboardingChatMessage& line, QWidget* parent = nullptr);

    const OnboardingChatMessage& line() const { return _line; }
    // Whether the line draws anything at all.
    static bool isDrawn(const OnboardingChatMessage& line);
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitText();

    OnboardingChatMessage _line;
    QLabel* _text = nullptr;
};

// Zimo's avatar and three dots that come up once, while the script types.
class OnboardingTypingRow final : public QWidget
{
    Q_OBJECT

public:
    explicit OnboardingTypingRow(ReducedMotion& motion, QWidget* parent = nullptr);
    ~OnboardingTypingRow() override;

    // The three dots' opacity now.
    double dotOpacity(int dot) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ReducedMotion& _reducedMotion;
    QVariantAnimation* _dots = nullptr;
};

// One offered answer: a chip that tells its press by `chosen`.
class OnboardingOptionChip final : public QWidget
{
    Q_OBJECT

public:
    explicit OnboardingOptionChip(const QString& option, QWidget* parent = nullptr);
    const QString& option() const { return _option; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void chosen(const QString& option);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString _option;
};

// The circle with a speaker's initial.
void paintOnboardingAvatar(QPainter& painter, const QRectF& circle, Speaker speaker);

} // namespace tolvik
