#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace tolvik {

class AppInput;
class PendingTitleFocus;

// The editable title of an item's page (a task or a document): one line in the title role,
// the placeholder while empty. When first shown it asks the pending title focus for its item
// and takes the keyboard focus when the answer is yes (the item was just created).
class EntityTitleField : public QWidget
{
    Q_OBJECT

public:
    // `focus` may be null (nothing claims the focus); it must outlive the field otherwise.
    EntityTitleField(QString entityId, const QString& text, const QString& placeholder, bool enabled,
                     PendingTitleFocus* focus, QWidget* parent = nullptr);

    const QString& entityId() const { return _entityId; }
    QString text() const;
    // Replaces the shown text unless it is the same (the caret stays while the user types).
    void setText(const QString& text);
    void setEnabledForEditing(bool enabled);
    bool isEnabledForEditing() const { return _enabled; }
    AppInput* input() const { return _input; }

Q_SIGNALS:
    // The user changed the title (not told for setText).
    void textEdited(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString _entityId;
    AppInput* _input = nullptr;
    PendingTitleFocus* _focus = nullptr;
    bool _enabled = true;
    bool _asked = false;
    bool _settingText = false;
};

} // namespace tolvik
