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

class DocHistoryPanel;
class DocumentEditorPane;
struct DocumentEditorPaneInputs;
class StateContainer;
class WebEditorController;

// A document page's version history: the panel docked beside the body or in its place, and an
// old version previewed in the body's place. It lives as long as its page and reads the page's
// public face and what `Page` gives.
class DocumentPageHistory : public QObject
{
public:
    struct Page
    {
        DocumentEditorPane& pane;
        StateContainer& state;
        const DocumentEditorPaneInputs& inputs;
        // Whether the page runs the web editor (a preview then uses it too).
        const bool& webSupported;
        // Puts a body in the page's column; shows or hides the page's own body (its title, text,
        // agent strip, screenshots and overview) while a preview or a draft stands in its place.
        std::function<void(QWidget* body)> addBody;
        std::function<void(bool shown)> showOwnBody;
    };

    explicit DocumentPageHistory(Page page);

    // The history docks beside the body from the side pane's width plus this.
    static constexpr int kHistoryDockExtra = 520;
    // Opens or closes the version history; closing also ends a preview.
    void toggleHistory();
    bool historyShown() const { return _showHistory; }
    DocHistoryPanel* historyPanel() const { return _history; }
    // Whether the history stands beside the body (else in its place).
    bool historyDocked() const { return _historyDocked; }
    int historyEpoch() const { return _historyEpoch; }
    // Shows an old version in the body's place; none: back to editing.
    void setPreview(std::optional<HistoryEntry> entry);
    const std::optional<HistoryEntry>& preview() const { return _preview; }
    QWidget* previewBody() const { return _previewBody; }
    QWidget* previewBanner() const { return _previewBanner; }

    // Made by the page: the preview's editor, and the slot of its banner among the bars.
    void setPreviewParts(WebEditorController* editor, QVBoxLayout* bannerSlot);
    // A save made a new version: an open history reads it.
    void versionAdded();
    void syncHistory();
    void layoutHistory();
    void syncPreview();

private:
    QWidget* _historyPane = nullptr;
    DocHistoryPanel* _history = nullptr;
    bool _showHistory = false;
    bool _historyDocked = false;
    int _historyEpoch = 0;
    std::optional<HistoryEntry> _preview;
    WebEditorController* _previewEditor = nullptr;
    QWidget* _previewBody = nullptr;
    QWidget* _previewBanner = nullptr;
    QWidget* _divider = nullptr;

    QVBoxLayout* _previewSlot = nullptr;
    Page _p;
    DocumentEditorPane& _pane;
};

} // namespace tolvik
