#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace tolvik {

class ResizablePane;
class StateContainer;
class TaskHistoryPanel;

// A file's version history around its viewer: docked on the right at the side pane's width when
// the frame is wide enough, else in the viewer's place; it keeps no open state the host does not give. A restored version runs `onRestored`.
// Docked, its inner edge drags the shared side-pane width, so every side pane follows.
class DocumentHistoryFrame : public QWidget
{
    Q_OBJECT

public:
    // What the file view keeps beside a docked panel.
    static constexpr int kFileKeeps = 520;

    DocumentHistoryFrame(StateContainer& state, QString documentId, QWidget* content, std::function<void()> onClose,
                         std::function<void()> onRestored, QWidget* parent = nullptr);

    void setOpen(bool open);
    bool isOpen() const { return _open; }
    TaskHistoryPanel* panel() const;
    // The resizable column the panel stands in while open.
    ResizablePane* pane() const;
    QWidget* content() const { return _content; }
    // Docked from the side pane's uncapped width plus kFileKeeps; the panel takes the capped one.
    int dockFrom() const;
    int panelWidth() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();

    StateContainer& _state;
    QString _documentId;
    QWidget* _content;
    std::function<void()> _onClose;
    std::function<void()> _onRestored;
    QHBoxLayout* _row = nullptr;
    QPointer<TaskHistoryPanel> _panel;
    QPointer<ResizablePane> _pane;
    bool _open = false;
};

} // namespace tolvik
