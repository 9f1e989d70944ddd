#pragma once

#include "models/documents/document.h"
#include "models/linked_work/history_entry.h"
#include "screens/work/linked_column_state.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <optional>

class QVBoxLayout;
class QWidget;

namespace tolvik {

class DocumentEditorPane;
class QaEvidenceGallery;

// What a document page shows under or around its text: a browser-test report's screenshots and a
// collection page's overview column. It lives as long as its page.
class DocumentPageOverview : public QObject
{
public:
    explicit DocumentPageOverview(DocumentEditorPane& pane);

    // A browser-test report's screenshots take at most this share of the window's height.
    static constexpr double kEvidenceHeightShare = 0.35;
    // A browser-test report's screenshots under the body, and the scrolling area that caps them.
    QaEvidenceGallery* evidenceGallery() const { return _evidence; }
    QWidget* evidenceArea() const { return _evidenceArea; }
    // A collection page's body: one scrolling column of its header, its text and its overview.
    QWidget* overviewBody() const { return _overviewScroll; }
    QWidget* collectionOverview() const { return _collectionOverview; }

private:
    friend class DocumentEditorPane;
    friend class DocumentPageBars;
    friend class DocumentPageChrome;
    friend class DocumentPageHistory;

    void buildOverviewBody();
    void syncEvidenceHeight();
    QaEvidenceGallery* _evidence = nullptr;
    QWidget* _evidenceArea = nullptr;
    bool _overview = false;
    QWidget* _overviewScroll = nullptr;
    QVBoxLayout* _overviewColumn = nullptr;
    QWidget* _collectionOverview = nullptr;
    QWidget* _overviewHolder = nullptr;
    QVBoxLayout* _overviewProcessSlot = nullptr;

    DocumentEditorPane& _pane;
};

} // namespace tolvik
