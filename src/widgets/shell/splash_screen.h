#pragma once

#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

namespace tolvik {

// What the main window shows while the root view's start runs: the logo with a
// glow that swells and fades every 1.4 s while it is on show, and the product
// name. Fixed colours: it does not follow the theme pack or the brightness.
class QuorvanSplashScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPulseMs = 1400;
    static constexpr double kMaxGlow = 12.0;

    explicit QuorvanSplashScreen(QWidget* parent = nullptr);
    ~QuorvanSplashScreen() override;

    // The glow's blur radius now, 0 to 12; the spread is 0.3 times it.
    double pulseGlow() const { return _pulseGlow; }
    bool isPulsing() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The pulse runs only while the splash is seen.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The product name and the logo's stand-in mark, baseline at 0.
    QPainterPath _title;
    QPainterPath _mark;
    // The logo at its drawn size; none where the build ships no logo.
    QPixmap _logo;
    QVariantAnimation* _pulseController = nullptr;
    double _pulseGlow = 0.0;
};

} // namespace tolvik
