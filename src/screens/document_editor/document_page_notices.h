#pragma once

#include "widgets/common/kept_text_snack_bar.h"
#include "widgets/common/snack_bar_host.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace tolvik {

class DocumentPageEditing;

// What a document page tells its user: its messages, and the notice of a save that lost to another
// person's, with the copy of the user's own text it offers. It lives as long as its page.
class DocumentPageNotices : public QObject
{
public:
    // `showSnack` is the host's way to show them; none: the snack bar of the window `page` is in.
    DocumentPageNotices(QWidget& page, std::function<void(SnackBarRequest request)> showSnack);

    // Long enough to read it and take the copy; it also closes when the page goes.
    static constexpr qint64 kConflictNoticeMs = 12000;
    static inline const QString kCopyMyVersion = QString::fromUtf8(kKeptTextCopyLabel);
    static inline const QString kCopied = QString::fromUtf8(kKeptTextCopied);
    static inline const QString kCopyFailed = QString::fromUtf8(kKeptTextCopyFailed);
    static inline const QString kReloadFailed = QStringLiteral("Couldn't reach the document. Try again.");

    // The notice of a save that lost, offering the user's own text of `editing`.
    void showConflict(const DocumentPageEditing& editing);
    void copyKeptText(const QString& text);
    // Says whether the offered text reached the clipboard.
    void toldCopy(bool copied);
    void notify(const QString& text, SnackBarTone tone, qint64 durationMs);
    // As notify, but it takes the place of the snack on show.
    void tellSnack(const QString& text, SnackBarTone tone, qint64 durationMs);
    void closeConflictNotice();
    // The notice that the page's text is not kept on this computer, up until the disk or the
    // server holds it (`closeUnkeptNotice`); its copy takes the text as it is when clicked.
    void showUnkept(const DocumentPageEditing& editing, const QString& notice);
    void closeUnkeptNotice();

private:
    QWidget& _page;
    std::function<void(SnackBarRequest request)> _showSnack;
    // The conflict notice on show, closed when the user leaves the page.
    QPointer<SnackBarHost> _conflictHost;
    quint64 _conflictNotice = 0;
    QPointer<SnackBarHost> _unkeptHost;
    quint64 _unkeptNotice = 0;
};

} // namespace tolvik
