#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tolvik {

class AppSpinner;

// How a bar is coloured: plain on the raised surface, success and failure
// filled with the theme's success and destructive colours.
enum class SnackBarTone { plain, success, failure };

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

    // Keeps the bar at the bottom centre of its parent.
    void place();

Q_SIGNALS:
    void actionTriggered();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTokens();

    QLabel* _label = nullptr;
    QPushButton* _action = nullptr;
    AppSpinner* _spinner = nullptr;
    SnackBarTone _tone = SnackBarTone::plain;
};

} // namespace tolvik
