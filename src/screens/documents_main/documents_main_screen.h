#pragma once

#include "core/documents/document_url_open.h"
#include "models/documents/document.h"
#include "models/documents/document_unavailable_reason.h"
#include "providers/documents/open_documents.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace tolvik {

class DocumentUnavailableView;
class ImportDocumentContent;
class PanelHeaderRow;
class RouterView;
class StateContainer;

// Whether `document` is the signed-in user's own: its `user_id`, else its creator, is the user.
bool isOwnDocument(const Document& document, const std::optional<QString>& userId);

// The documents area at "/documents": the open document, or the main view the library chose
// (import, meetings, photos, recordings), with the header that fits it. The address's `id` is
// opened once; a document that cannot be shown leaves the unavailable view in its place.
class DocumentsMainScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWideWidth = 768;

    struct Options
    {
        // The address the screen reads; empty: the router's location of this page.
        std::function<QString()> location;
        // Empty: the router above the screen.
        std::function<void(const QString& location)> go;
        std::function<bool()> canPop;
        std::function<void()> pop;
        // Whether the library photos may be shown; empty: the feature policy.
        std::function<bool()> photosAllowed;
        // The content of one open document; empty: the window's primary document pane.
        std::function<QWidget*(const Document& document, std::function<void()> onClose)> documentContent;
        // The actions menu of a document not edited in the document page, shown in the header of a
        // narrow window; empty: none.
        std::function<QWidget*(const Document& document)> documentActions;
        // Passed to the import view (tests script the file picker).
        std::function<void(ImportDocumentContent&)> configureImport;
    };

    DocumentsMainScreen(StateContainer& state, Options options = {}, QWidget* parent = nullptr);
    ~DocumentsMainScreen() override;

    // The router shows this page for another address of its route.
    void followLocation();

    PanelHeaderRow* header() const { return _header; }
    // Empty while the header is hidden.
    QString headerTitle() const;
    QList<QWidget*> headerActions() const;
    QWidget* content() const { return _content; }
    DocumentUnavailableView* unavailableView() const;
    ImportDocumentContent* importView() const;
    // The document the content shows, when it shows one.
    std::optional<QString> shownDocumentId() const;
    bool isOpening() const { return _opening; }
    bool isRetrying() const { return _retrying; }
    std::optional<DocumentUnavailableReason> unavailableReason() const;

    // Opens what the address names, or records why it cannot be shown.
    [[nodiscard]] QCoro::Task<void> openDocumentFromUrl(QString id);
    [[nodiscard]] QCoro::Task<void> retryUnavailable(QString id);
    void leaveUnavailable(bool pop);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Unavailable
    {
        QString id;
        DocumentUnavailableReason reason;
    };
    enum class ContentKind { none, import, photos, meetings, recordings, unavailable, document, empty, primary };

    std::optional<LibraryMainView> effectiveMainView() const;
    QString currentLocation() const;
    void navigate(const QString& location);
    void schedule();
    void rebuild();
    void rebuildHeader();
    void rebuildContent();
    void afterBuild();
    std::optional<Document> activeDocument() const;
    std::optional<Document> cachedDocument(const QString& id) const;
    void showDocument(const Document& document);
    void clearMainView();
    void setContent(QWidget* widget, ContentKind kind, std::optional<QString> key);

    QPointer<StateContainer> _state;
    Options _options;
    PanelHeaderRow* _header = nullptr;
    QStackedLayout* _stack = nullptr;
    QWidget* _content = nullptr;
    ContentKind _contentKind = ContentKind::none;
    std::optional<QString> _contentKey;
    std::optional<QString> _shownId;
    std::optional<Unavailable> _unavailable;
    DocumentUrlOpenTracker _tracker;
    std::optional<QString> _lastActiveId;
    QPointer<RouterView> _followed;
    bool _opening = false;
    bool _retrying = false;
    bool _scheduled = false;
    bool _wide = true;
};

// Builds "/documents" for the router, following a new address of the route in place.
void installDocumentsMainScreen(RouterView& router, StateContainer& state);

} // namespace tolvik
