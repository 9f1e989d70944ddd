#pragma once

#include "models/documents/document.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;
class QVBoxLayout;

namespace tolvik {

class AppIconButton;
class DocumentHistoryFrame;
class ImportedFileLoader;
class PdfDocumentView;
class StateContainer;
class UntrustedWebView;

// One document as a page of its own (pushed over a chat for a tapped document link): the
// document page for what is edited in place; otherwise a title bar (category, Discussion, Open in
// Browser / Open with System App, the menu) over the PDF view, an untrusted web view, the office
// card, the offline notice, an error view or the file card. Escape closes it. An imported
// document reloads when a realtime change brings another file.
class DocumentViewerScreen : public QWidget
{
    Q_OBJECT

public:
    enum class Shown { editor, pdf, officeCard, offline, webView, errorView, fileCard };

    static inline const QString kUnableToLoadTitle = QStringLiteral("Unable to Load Document");
    static inline const QString kCouldNotOpenUrl = QStringLiteral("Could not open URL");
    static inline const QString kCouldNotOpenFile = QStringLiteral("Could not open file");
    static inline const QString kDiscussionFailed =
        QStringLiteral("Couldn't open the discussion. Check your connection and try again.");
    static inline const QString kSaving = QStringLiteral("Saving to your Library\u2026");
    static inline const QString kAlreadyInLibrary = QStringLiteral("Already in your Library");
    static inline const QString kSavedToLibrary =
        QStringLiteral("Saved to your Library \u2014 this is your own copy, edits won't affect the original.");
    static inline const QString kSaveFailed = QStringLiteral("Failed to save. Please try again.");

    // `close` pops the page (none: Escape does nothing).
    DocumentViewerScreen(StateContainer& state, Document document, std::function<void()> close,
                         QWidget* parent = nullptr);
    ~DocumentViewerScreen() override;

    const Document& document() const { return _document; }
    int reloadCount() const { return _reloads; }
    Shown shown() const { return _shown; }
    bool historyOpen() const { return _historyOpen; }
    QString shownMessage() const;

    // The menu's entries in order as (value, label) pairs, for this document and user.
    QList<std::pair<QString, QString>> menuEntries() const;
    [[nodiscard]] QCoro::Task<void> handleMenuAction(QString value);

    // Fetches the document again; unless forced, the same file (address, name, size) changes nothing.
    [[nodiscard]] QCoro::Task<void> reload(bool force);
    [[nodiscard]] QCoro::Task<void> retry();
    [[nodiscard]] QCoro::Task<void> openWithSystemApp();
    void openInBrowser();
    [[nodiscard]] QCoro::Task<void> openDiscussion();

    // The document page (the installed DocumentPage), for a document that opens in it.
    QWidget* pageView() const { return _page; }
    UntrustedWebView* webView() const;
    QWidget* body() const { return _body; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildBody();
    void rebuildContent();
    QWidget* buildViewer();
    QWidget* buildTitleBar();
    void startBody();
    void resolveAndLoad();
    void resetLoad(bool failed);
    void initializeWebView(const QString& url);
    [[nodiscard]] QCoro::Task<void> loadCodePage(QString url, QString fileUrl);
    void makeWebView(std::optional<QString> html);
    [[nodiscard]] QCoro::Task<void> saveToLibrary();
    [[nodiscard]] QCoro::Task<void> togglePin();
    [[nodiscard]] QCoro::Task<void> deleteDocument();
    void notify(const QString& text, int tone, int durationMs);
    bool online() const;
    QWidget* buildCard(Shown shown);
    Shown choose() const;
    void setHistoryOpen(bool open);

    StateContainer& _state;
    Document _document;
    std::function<void()> _close;
    int _reloads = 0;
    bool _historyOpen = false;
    // The body's state: made again for every accepted reload.
    std::unique_ptr<ImportedFileLoader> _loader;
    QVBoxLayout* _column = nullptr;
    QPointer<QWidget> _body;
    QPointer<QWidget> _content;
    Shown _shown = Shown::fileCard;
    bool _pageLoading = true;
    bool _failed = false;
    std::optional<QString> _errorText;
    bool _loadingFileContent = false;
    bool _office = false;
    bool _openingDiscussion = false;
    bool _webMade = false;
    QWidget* _viewerArea = nullptr;
    QStackedLayout* _stack = nullptr;
    QPointer<QWidget> _card;
    QWidget* _webFrame = nullptr;
    QWidget* _overlay = nullptr;
    QWidget* _floating = nullptr;
    PdfDocumentView* _pdf = nullptr;
    DocumentHistoryFrame* _frame = nullptr;
    QWidget* _page = nullptr;
    QPointer<UntrustedWebView> _webView;
    QPointer<AppIconButton> _discussionButton;
    QMetaObject::Connection _changes;
    QMetaObject::Connection _connectivity;
    std::shared_ptr<AliveToken> _bodyAlive;
    AliveToken _alive;
};

} // namespace tolvik
