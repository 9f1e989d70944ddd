#pragma once

#include "models/documents/document.h"
#include "models/linked_work/history_entry.h"
#include "screens/work/linked_column_state.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace tolvik {

class DocumentEditorPane;
struct DocumentEditorPaneInputs;
class DocumentPageEditing;
class DocumentPageHeader;
class DocumentPageNotices;
class LinkedColumnController;
class LinkedColumnPage;
class StateContainer;
struct AccessTarget;
struct DocumentPageHeaderInputs;

// A document page's header and the linked-work frame around it: the header's toolbar, sharing and
// the discussion it opens. It lives as long as its page and reads the page's public face and what
// `Page` gives.
class DocumentPageChrome : public QObject
{
public:
    struct Page
    {
        DocumentEditorPane& pane;
        StateContainer& state;
        const DocumentEditorPaneInputs& inputs;
        // The page's hold on its account, made as the page opens.
        const std::unique_ptr<DocumentPageEditing>& editing;
        DocumentPageNotices& notices;
        // The page's own guard, dead from the start of its teardown.
        AliveGuard alive;
    };

    explicit DocumentPageChrome(Page page);

    static inline const QString kDiscussionFailed =
        QStringLiteral("Couldn't open the discussion. Check your connection and try again.");
    // The header (none when embedded) and the linked-work frame around the page (none when embedded).
    DocumentPageHeader* header() const { return _header; }
    LinkedColumnPage* frame() const { return _frame; }
    LinkedColumnController* linkedController() const { return _linkedController; }
    [[nodiscard]] QCoro::Task<void> openDiscussion();
    bool openingDiscussion() const { return _openingDiscussion; }

    // The title and text an export takes: the typed ones, saved or not.
    std::pair<QString, QString> exportSource() const;

    // The header and the linked-work frame around the page's `area` (the area alone when embedded).
    void buildFrame(QWidget* area);
    void syncHeader();
    void syncFrame();
    void sharePage();
    std::optional<AccessTarget> accessTarget() const;

private:
    DocumentPageHeaderInputs headerInputs() const;
    bool _openingDiscussion = false;
    DocumentPageHeader* _header = nullptr;
    LinkedColumnPage* _frame = nullptr;
    LinkedColumnController* _linkedController = nullptr;
    LinkedColumnState _linkedState;

    // The header's retry after a failed save.
    void retrySave();
    Page _p;
    DocumentEditorPane& _pane;
};

} // namespace tolvik
