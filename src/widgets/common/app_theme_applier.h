#pragma once

#include <QObject>
#include <QString>

namespace tolvik {

class ThemeController;

// Keeps the application's palette, font and style sheet in step with a
// ThemeController's assembled theme, so stock Qt widgets follow the pack too.
class AppThemeApplier : public QObject
{
public:
    explicit AppThemeApplier(ThemeController& controller, QObject* parent = nullptr);

    // Applies the controller's tokens to the running QApplication now.
    void apply();
    // The style sheet most recently applied.
    const QString& appliedStyleSheet() const { return _applied; }

private:
    ThemeController& _controller;
    QString _applied;
};

} // namespace tolvik
