#pragma once

#include "models/documents/document.h"
#include "models/linked_work/history_entry.h"
#include "screens/work/linked_column_state.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <optional>
#include <utility>

namespace tolvik {

class DocumentEditorPane;
class DocumentPageHeader;
class LinkedColumnController;
class LinkedColumnPage;
struct AccessTarget;
struct DocumentPageHeaderInputs;

// A document page's header and the linked-work frame around it: the header's toolbar, sharing and
// the discussion it opens. It lives as long as its page.
class DocumentPageChrome : public QObject
{
public:
    explicit DocumentPageChrome(DocumentEditorPane& pane);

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
private:
    friend class DocumentEditorPane;
    friend class DocumentPageBars;
    friend class DocumentPageHistory;

    void buildFrame();
    DocumentPageHeaderInputs headerInputs() const;
    void syncHeader();
    void syncFrame();
    void sharePage();
    bool _openingDiscussion = false;
    DocumentPageHeader* _header = nullptr;
    LinkedColumnPage* _frame = nullptr;
    LinkedColumnController* _linkedController = nullptr;
    LinkedColumnState _linkedState;

    std::optional<AccessTarget> accessTarget() const;
    // The header's retry after a failed save.
    void retrySave();
    DocumentEditorPane& _pane;
};

} // namespace tolvik
