#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QStackedLayout;

namespace tolvik {

class StateContainer;

// The document view of side columns and meeting panels: a spinner while the
// document loads, "Can't load this document" with "Try again" after a
// failure, "Can't open this document" when it is missing or not accessible,
// else the documents feature's pane view (a plain reading view until one is
// installed). `onClose` adds "Close document"; `onBack` a "Back" control.
// Inside an item of a linked-work column the column's own controls replace
// both: its back (or close) step and, when offered, "Open full page".
class ChatDocumentPanel : public QWidget
{
    Q_OBJECT

public:
    ChatDocumentPanel(StateContainer& state, QString documentId, std::function<void()> onClose = {},
                      std::function<void()> onBack = {}, bool hosted = false, QWidget* parent = nullptr);
    ~ChatDocumentPanel() override;

    const QString& documentId() const { return _documentId; }
    // "loading", "failed", "missing" or "loaded".
    QString showing() const { return _showing; }
    // Loads the document again ("Try again").
    void reload();
    // Whether the panel sits inside an item of a linked-work column.
    bool inItem() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* framed(QWidget* body);
    void showState(const QString& what, QWidget* view);
    // Builds again when the panel moved into or out of a linked-column item.
    void followItem();

    StateContainer& _state;
    QString _documentId;
    std::function<void()> _onClose;
    std::function<void()> _onBack;
    bool _hosted;
    bool _builtInItem = false;
    QString _showing;
    QStackedLayout* _stack = nullptr;
    QPointer<QWidget> _current;
    std::shared_ptr<int> _generation = std::make_shared<int>(0);
};

} // namespace tolvik
