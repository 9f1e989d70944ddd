#pragma once

#include "widgets/common/snack_bar_host.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace tolvik {

class DocumentEditorPane;

// What a document page tells its user: its messages, and the notice of a save that lost to another
// person's, with the copy of the user's own text it offers. It lives as long as its page.
class DocumentPageNotices : public QObject
{
public:
    explicit DocumentPageNotices(DocumentEditorPane& pane);

    // Long enough to read it and take the copy; it also closes when the page goes.
    static constexpr qint64 kConflictNoticeMs = 12000;
    static inline const QString kCopyMyVersion = QStringLiteral("Copy my version");
    static inline const QString kCopied = QStringLiteral("Your version is on the clipboard");
    static inline const QString kCopyFailed = QStringLiteral("Could not copy \u2014 select the text in the editor");
    static inline const QString kReloadFailed = QStringLiteral("Couldn't reach the document. Try again.");

private:
    friend class DocumentEditorPane;
    friend class DocumentPageBars;
    friend class DocumentPageChrome;
    friend class DocumentPageHistory;
    friend class DocumentPageLinks;
    friend class DocumentPageOverview;

    void showConflict();
    void copyKeptText(const QString& text);
    void notify(const QString& text, SnackBarTone tone, qint64 durationMs);
    void tellSnack(const QString& text, SnackBarTone tone, qint64 durationMs);
    void closeConflictNotice();
    // The conflict notice on show, closed when the user leaves the page.
    QPointer<SnackBarHost> _conflictHost;
    quint64 _conflictNotice = 0;

    DocumentEditorPane& _pane;
};

} // namespace tolvik
