#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QLabel;
class QPushButton;
class QTextEdit;
class QToolButton;

namespace tolvik {

class MessageInputState;

// The message composer at the foot of a room: the read-only reason, or the
// shell with the staged files, the HD chip and the input row. It shows and
// drives a MessageInputState it does not own.
class MessageInput : public QWidget
{
    Q_OBJECT

public:
    explicit MessageInput(MessageInputState& state, QWidget* parent = nullptr);

    // Set: the composer is replaced by the reason; typed text stays in the state.
    void setReadOnlyReason(std::optional<QString> reason);
    // Replaces the default hint of the field.
    void setHintText(std::optional<QString> hint);
    // Keys go here first while the mention picker is open; true: handled.
    void setMentionPickerKeys(std::function<bool(QKeyEvent&)> handler) { _mentionPickerKeys = std::move(handler); }

    QTextEdit* field() const { return _field; }

Q_SIGNALS:
    // Ctrl+K (Command+K) in the field: the link dialog's hook.
    void linkRequested();
    void focusChanged(bool focused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void onFieldEdited();
    bool handleFieldKey(QKeyEvent& key);

    MessageInputState& _state;
    std::optional<QString> _readOnlyReason;
    std::optional<QString> _hintText;
    std::function<bool(QKeyEvent&)> _mentionPickerKeys;
    bool _writingText = false;

    QLabel* _readOnly = nullptr;
    QWidget* _shell = nullptr;
    QWidget* _attachments = nullptr;
    QLabel* _attachmentNames = nullptr;
    QPushButton* _hdChip = nullptr;
    QToolButton* _attach = nullptr;
    QTextEdit* _field = nullptr;
    QToolButton* _send = nullptr;
    QToolButton* _dictate = nullptr;
};

} // namespace tolvik
