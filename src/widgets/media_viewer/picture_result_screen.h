#pragma once

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

// A full-window screen that makes a new picture from a local one (the
// editor, the crop screen): it finishes once, with the new file's path or
// with nothing, and Escape closes it with nothing.
class PictureResultScreen : public QWidget
{
    Q_OBJECT

public:
    bool isSaving() const { return _saving; }
    // Closes with nothing.
    void cancel();

    // Shows `screen` over `window` until it finishes: the new picture's path,
    // none when closed without one.
    [[nodiscard]] static QCoro::Task<std::optional<QString>> present(QWidget* window, PictureResultScreen* screen);

Q_SIGNALS:
    // The new picture's path; empty when closed without one. Once.
    void finished(const QString& path);

protected:
    explicit PictureResultScreen(QWidget* parent = nullptr);

    // Starts writing `picture` as "<prefix>_<ms>.png" among the temporary
    // files, then finishes with it; ignored while saving or finished. A
    // failure clears saving and shows `failureLead` and the error.
    void saveResult(QImage picture, const QString& prefix, const QString& failureLead);
    bool hasFinished() const { return _finished; }
    // Saving started or stopped.
    virtual void savingChanged() = 0;

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] QCoro::Task<void> writeResult(QImage picture, QString prefix, QString failureLead);
    void finish(const QString& path);

    bool _saving = false;
    bool _finished = false;
};

} // namespace tolvik
