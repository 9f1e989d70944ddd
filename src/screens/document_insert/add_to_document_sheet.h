#pragma once

#include "models/documents/document.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tolvik {

class AppButton;
class AppInput;
class KeyedList;
class StateContainer;

// The panel that picks the document chat content goes into: the workspace's Markdown documents,
// the primary pane's first ("Current"), found by title. A pick stores the pending insert for that
// document and tells `onPicked`. A list that could not be loaded says so with "Retry".
class AddToDocumentPanel : public QWidget
{
    Q_OBJECT

public:
    AddToDocumentPanel(StateContainer& state, Json nodes, QString label,
                       std::function<void(const Document& document)> onPicked, QWidget* parent = nullptr);
    ~AddToDocumentPanel() override;

    QString titleText() const;
    QString subtitleText() const;
    AppInput* searchField() const { return _search; }
    KeyedList* list() const { return _list; }
    // The ids offered, in order.
    QStringList shownIds() const { return _ids; }
    QString rowTitle(const QString& id) const;
    bool isCurrent(const QString& id) const { return _currentId == id; }
    // "No documents found." or the list's failure; empty while documents are offered.
    QString noticeText() const;
    AppButton* retryButton() const { return _retry; }

    void select(const Document& document);

private:
    class Rows;
    void render();

    QPointer<StateContainer> _state;
    Json _nodes;
    QString _label;
    std::function<void(const Document&)> _onPicked;
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
    AppInput* _search = nullptr;
    KeyedList* _list = nullptr;
    QLabel* _notice = nullptr;
    AppButton* _retry = nullptr;
    QStringList _ids;
    QHash<QString, Document> _offered;
    std::optional<QString> _currentId;
};

// Opens the panel over `context`'s window; a pick closes the routes above the first one and goes
// to the chosen document's route. Dismissed: nothing changes.
[[nodiscard]] QCoro::Task<void> showAddToDocumentSheet(QPointer<QWidget> context, StateContainer& state, Json nodes,
                                                       QString label);

// Lends the sheet to the chat screens' agent content (chatWindowHooksProvider).
void installAddToDocument(StateContainer& state);

} // namespace tolvik
