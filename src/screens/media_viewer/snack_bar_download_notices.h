#pragma once

#include "models/common/media_download_notices.h"

#include <QPointer>
#include <QWidget>

namespace tolvik {

// A chat media download's notices on the snack bars of the view's window.
// Mounted while the view lives and its window has a snack-bar host.
class SnackBarDownloadNotices final : public MediaDownloadNotices
{
public:
    static constexpr qint64 kProgressMs = 2000;
    static constexpr qint64 kAlreadySavedMs = 2000;
    static constexpr qint64 kErrorMs = 3000;

    explicit SnackBarDownloadNotices(QWidget* view) : _view(view) {}

    bool isMounted() const override;
    void showProgress(const QString& text) override;
    void showAlreadySaved(const QString& kindWord) override;
    void showResult(const QString& successText, const SavedFile& saved) override;
    void showError(const QString& text) override;
    void hideCurrent() override;

private:
    QPointer<QWidget> _view;
};

} // namespace tolvik
