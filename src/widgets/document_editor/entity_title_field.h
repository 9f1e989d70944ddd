#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppInput;
class PendingTitleFocus;

// The editable title of an item's page (a task or a document) in the title role, wrapped over
// as many lines as it needs, the placeholder while empty and editable. When first shown it asks the pending title focus
// for its item and takes the keyboard focus when the answer is yes (the item was just created).
// Enter moves on into the body (leaveRequested) instead of ending the line.
class EntityTitleField : public QWidget
{
    Q_OBJECT

public:
    // `focus` may be null (nothing claims the focus); it must outlive the field otherwise.
    EntityTitleField(QString entityId, const QString& text, const QString& placeholder, bool enabled,
                     PendingTitleFocus* focus, QWidget* parent = nullptr);

    const QString& entityId() const { return _entityId; }
    QString text() const;
    // Replaces the shown text unless it is the same, whether or not the user is typing; a title
    // waiting for the focus to leave is dropped.
    void setText(const QString& text);
    // The surface's title for `entityId`: another item's replaces the text at once; the same
    // item's waits while the field has the focus and is applied when the user leaves it, so
    // typing is never overwritten.
    void showTitle(const QString& entityId, const QString& title);
    void setEnabledForEditing(bool enabled);
    bool isEnabledForEditing() const { return _enabled; }
    AppInput* input() const { return _input; }

Q_SIGNALS:
    // The user changed the title (not told for setText).
    void textEdited(const QString& text);
    // Enter (Return or the keypad's, without modifiers): the focus moves on into the body.
    void leaveRequested();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool editorHasFocus() const;
    void applyHint();

    QString _entityId;
    QString _hint;
    std::optional<QString> _waitingTitle;
    AppInput* _input = nullptr;
    PendingTitleFocus* _focus = nullptr;
    bool _enabled = true;
    bool _asked = false;
    bool _settingText = false;
};

} // namespace tolvik
