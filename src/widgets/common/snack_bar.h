#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tolvik {

class AppSpinner;

// How a bar is coloured: plain on the raised surface, primary filled with the
// accent, success and failure filled with the theme's success and destructive
// colours. On a filled bar the text and the action take the colour drawn on it.
enum class SnackBarTone { plain, primary, success, failure };

// A widget with this property set true (the composer, a bottom tab bar) is
// never covered: bars stand above it while it is shown.
inline constexpr const char* kSnackBarKeepsClear = "tolvikSnackBarKeepsClear";
// Set (true) on a widget whose keys a program reads (a terminal): Escape typed there is the
// program's, never a bar's dismissal.
inline constexpr const char* kSnackBarLeavesEscape = "tolvikSnackBarLeavesEscape";

// The bar itself: text and an optional action, painted from the tokens.
// SnackBarHost creates and places these; nothing else needs to.
class SnackBar : public QWidget
{
    Q_OBJECT

public:
    SnackBar(const QString& text, const QString& actionLabel, QWidget* parent = nullptr);

    QString text() const;
    QPushButton* actionButton() const { return _action; }
    void setTone(SnackBarTone tone);
    SnackBarTone tone() const { return _tone; }
    // A small spinner before the text while work runs.
    void setBusy(bool busy);
    bool isBusy() const { return _spinner != nullptr; }

    // Keeps the bar at the bottom centre of its parent, above what keeps clear.
    void place();
    // The colour the text and the action take on the bar's tone.
    QColor contentColor() const;
    QColor fillColor() const;

Q_SIGNALS:
    void actionTriggered();
    // A click on the bar away from its action, or a drag down on it.
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTokens();

    QLabel* _label = nullptr;
    QPushButton* _action = nullptr;
    AppSpinner* _spinner = nullptr;
    SnackBarTone _tone = SnackBarTone::plain;
    bool _pressed = false;
};

// The lowest y (in `area`'s coordinates) a bar may end at: above every shown
// widget of `area`'s window that keeps clear, `margin` from it or the area's bottom.
int snackBarBottomLimit(const QWidget* area, int margin);

} // namespace tolvik
