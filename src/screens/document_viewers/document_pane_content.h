#pragma once

#include "models/documents/document.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedLayout;

namespace tolvik {

class ImportedFileLoader;
class PdfDocumentView;
class StateContainer;
class UntrustedWebView;

// What a pane gives the content of one document.
struct DocumentPaneInputs
{
    Document document;
    // The document id is among the window's live editors.
    bool live = true;
    std::function<void()> onClose;
    // Extra controls before the actions menu (taken over by the header that shows them).
    QList<QWidget*> headerActions;
    bool showLinkedWork = true;
};

// The viewer of one document in a pane: the document page for documents edited in place, the PDF
// view, an untrusted web view for linked pages and previewable files (a code file as a generated
// code page), the file card for the rest, and the failed and error cards with Retry. The content
// keeps its web view and load state while the pane around it rebuilds; another document id gets
// a new content.
class DocumentPaneContent : public QWidget
{
    Q_OBJECT

public:
    enum class Shown { editor, pdf, fileCard, officeCard, loading, webView, failedCard, errorView };

    static inline const QString kLoadingDocument = QStringLiteral("Loading document...");
    static inline const QString kLoadingFileContent = QStringLiteral("Loading file content...");
    static inline const QString kFileLoadFailedPrefix = QStringLiteral("Failed to load file content: ");
    static inline const QString kNoLinkedUrl = QStringLiteral("No URL provided for this linked document.");
    static inline const QString kNoWebViewer = QStringLiteral("Failed to initialize web viewer.");
    static inline const QString kLoadFailed = QStringLiteral("Failed to load document.");
    static inline const QString kUnableToLoad = QStringLiteral("Unable to load the document.");
    static inline const QString kCouldNotOpenLink = QStringLiteral("Could not open the link.");
    // How long a code file's text may take to arrive.
    static constexpr int kCodeDownloadTimeoutMs = 30'000;

    DocumentPaneContent(StateContainer& state, DocumentPaneInputs inputs, QWidget* parent = nullptr);
    ~DocumentPaneContent() override;

    // Newer inputs for the same document: a changed file address loads the file again; a
    // linked document keeps its page.
    void setInputs(DocumentPaneInputs inputs);
    const DocumentPaneInputs& inputs() const { return _inputs; }

    Shown shown() const { return _shown; }
    bool isLoading() const { return _loading; }
    bool isLoadingFileContent() const { return _loadingFileContent; }
    bool isFailed() const { return _failed; }
    const std::optional<QString>& errorMessage() const { return _errorMessage; }
    // The card's message as shown (failed card or error view).
    QString shownMessage() const;

    // The document page (the installed DocumentPage), while the document shows in it.
    QWidget* pageView() const { return _page; }
    UntrustedWebView* webView() const;
    PdfDocumentView* pdfView() const { return _pdf; }
    ImportedFileLoader& loader() { return *_loader; }

    // The buttons' actions (tests and the gallery).
    [[nodiscard]] QCoro::Task<void> retry();
    [[nodiscard]] QCoro::Task<void> openWithSystemApp();
    void openInBrowser();

Q_SIGNALS:
    void shownChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void start();
    void resetLoad(bool failed);
    void initializeWebView(const QString& url);
    [[nodiscard]] QCoro::Task<void> loadCodePage(QString url, QString fileUrl);
    void makeWebView(std::optional<QString> html, const QString& url, bool outsideApp = false);
    void rebuild();
    Shown choose() const;
    QWidget* buildCard(Shown shown);
    void placeOverlay();
    bool isShown() const;
    void notify(const QString& text);

    StateContainer& _state;
    DocumentPaneInputs _inputs;
    std::unique_ptr<ImportedFileLoader> _loader;
    QStackedLayout* _stack = nullptr;
    Shown _shown = Shown::loading;
    bool _loading = true;
    bool _loadingFileContent = false;
    bool _failed = false;
    std::optional<QString> _errorMessage;
    bool _lastAccessedSent = false;
    QWidget* _page = nullptr;
    // A load reached its end: a web view was made, or the file needs none (the file card).
    bool _resolved = false;
    bool _officeCard = false;
    QPointer<UntrustedWebView> _webView;
    QWidget* _webFrame = nullptr;
    QWidget* _overlay = nullptr;
    QWidget* _floating = nullptr;
    PdfDocumentView* _pdf = nullptr;
    QString _pdfFileUrl;
    QPointer<QWidget> _card;
    AliveToken _alive;
};

} // namespace tolvik
