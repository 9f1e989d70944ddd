#pragma once

#include "screens/document_viewers/document_pane_content.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace tolvik {

class DocumentHistoryFrame;
class StateContainer;

// One document in a pane: the content alone when the document page shows (it has its own
// header and takes the host's controls); otherwise a header (a back button from 768 points of width, the entity editor bar
// "Back to documents" below) over the content.
class DocumentPaneView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWideFrom = 768;

    DocumentPaneView(StateContainer& state, DocumentPaneInputs inputs, QWidget* parent = nullptr);
    ~DocumentPaneView() override;

    // A newer copy or other inputs; the same document keeps its content, another gets a new one.
    void setInputs(DocumentPaneInputs inputs);
    DocumentPaneContent* content() const { return _content; }
    // The header shown, or null when the document page shows.
    QWidget* header() const { return _header.data(); }
    bool historyOpen() const { return _historyOpen; }
    void setHistoryOpen(bool open);

    // Fetches the document again and replaces it wherever it is open (after a version restore).
    [[nodiscard]] QCoro::Task<void> reloadAfterRestore();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildHeader();
    bool wide() const;

    StateContainer& _state;
    DocumentPaneInputs _inputs;
    QVBoxLayout* _column = nullptr;
    QPointer<QWidget> _header;
    DocumentPaneContent* _content = nullptr;
    DocumentHistoryFrame* _frame = nullptr;
    bool _historyOpen = false;
    bool _headerWide = false;
    bool _headerBuilt = false;
    AliveToken _alive;
};

} // namespace tolvik
