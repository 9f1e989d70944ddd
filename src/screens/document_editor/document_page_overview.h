#pragma once

#include "models/documents/document.h"
#include "models/linked_work/history_entry.h"
#include "screens/work/linked_column_state.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QVBoxLayout;
class QWidget;

namespace tolvik {

class DocumentEditorPane;
class QaEvidenceGallery;
class StateContainer;

// What a document page shows under or around its text: a browser-test report's screenshots and a
// collection page's overview column. It lives as long as its page, reads the page's public face and
// is handed the page's column and strips when it builds.
class DocumentPageOverview : public QObject
{
public:
    DocumentPageOverview(DocumentEditorPane& pane, StateContainer& state);

    // A browser-test report's screenshots take at most this share of the window's height.
    static constexpr double kEvidenceHeightShare = 0.35;
    // A browser-test report's screenshots under the body, and the scrolling area that caps them.
    QaEvidenceGallery* evidenceGallery() const { return _evidence; }
    QWidget* evidenceArea() const { return _evidenceArea; }
    // A collection page's body: one scrolling column of its header, its text and its overview.
    QWidget* overviewBody() const { return _overviewScroll; }
    QWidget* collectionOverview() const { return _collectionOverview; }

    // Whether the page reads as its overview (a stored collection's page, not embedded).
    bool shown() const { return _overview; }
    void setShown(bool shown) { _overview = shown; }
    // The overview's column at the end of the page's `column`: the title field, the header (whose
    // share button runs `share`), a slot for a process panel, the agent's strip, then the overview.
    void buildOverviewBody(QVBoxLayout* column, QWidget* agentHolder, std::function<void()> share);
    // The report's screenshots at the end of the page's `column`.
    void buildEvidence(QVBoxLayout* column);
    // Puts the page's text between the overview's header and its list; false without an overview.
    bool placeText(QWidget* body);
    // Where a process page's panel goes; none without an overview.
    QVBoxLayout* processSlot() const { return _overviewProcessSlot; }
    // The screenshots and the overview show only with the page's own body (not a previewed version).
    void setOwnBodyVisible(bool visible);
    void syncEvidenceHeight();

private:
    QaEvidenceGallery* _evidence = nullptr;
    QWidget* _evidenceArea = nullptr;
    bool _overview = false;
    QWidget* _overviewScroll = nullptr;
    QVBoxLayout* _overviewColumn = nullptr;
    QWidget* _collectionOverview = nullptr;
    QWidget* _overviewHolder = nullptr;
    QVBoxLayout* _overviewProcessSlot = nullptr;

    DocumentEditorPane& _pane;
    StateContainer& _state;
};

} // namespace tolvik
