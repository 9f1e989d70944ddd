#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace tolvik {

// Covers the main window with a modal spinner and a message while an action
// that came from outside the app runs (a system intent, a meeting link, shared
// content). The action gets at most 40 s; a time-out or failure is told in a
// snack bar and never reaches the caller. One overlay at most.
class IntentLoadingOverlay
{
public:
    static constexpr qint64 kTimeoutMs = 40000;
    static constexpr int kMaxErrorChars = 50;

    static IntentLoadingOverlay& instance();
    static void resetForTesting();

    // The window the overlay and snack bars go on (the main window). Without
    // one nothing is shown and failures are dropped.
    void setRootWindow(QWidget* window);
    QWidget* rootWindow() const { return _root.data(); }

    [[nodiscard]]
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> action, QString loadingText, QString failureText);
    // Shows the overlay with `text`, unless one shows already or there is no window.
    void show(const QString& text);
    void hide();

    bool isShowing() const { return !_entry.isNull(); }
    QString shownText() const;

    // "Failed to complete operation: " and the error's text, cut to 50 characters and "...".
    static QString failureSnackText(const QString& errorText);

private:
    IntentLoadingOverlay() = default;
    void showSnack(const QString& text);

    QPointer<QWidget> _root;
    QPointer<QWidget> _entry;
};

} // namespace tolvik
