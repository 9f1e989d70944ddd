#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace tolvik {

class StateContainer;
class TaskHistoryPanel;

// A file's version history around its viewer: docked on the right when the frame is wide
// enough, else in the viewer's place. A restored version runs `onRestored`.
class DocumentHistoryFrame : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPanelWidth = 340;
    static constexpr int kDockFrom = 860;

    DocumentHistoryFrame(StateContainer& state, QString documentId, QWidget* content, std::function<void()> onClose,
                         std::function<void()> onRestored, QWidget* parent = nullptr);

    void setOpen(bool open);
    bool isOpen() const { return _open; }
    TaskHistoryPanel* panel() const;
    QWidget* content() const { return _content; }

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
    bool _open = false;
};

} // namespace tolvik
