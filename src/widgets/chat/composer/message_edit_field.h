#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "models/mentions/mention_picker_rows.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QKeyEvent;
class QLabel;

namespace tolvik {

class AppButton;
class AtomTextEdit;

// The mention picker a rich text field drives: the field tells it the query
// typed at the caret and hands it keys while it is shown; the picker answers
// by calling the field's insertions. The picker itself is built elsewhere and
// given to the field by its owner.
class FieldMentionPicker
{
public:
    virtual ~FieldMentionPicker() = default;
    // The query after "@" at the caret: opens or updates the picker; none hides it.
    virtual void setQuery(const std::optional<QString>& query) = 0;
    virtual bool isShown() const = 0;
    // A key press while shown: true when the picker took it (arrows, Enter, Tab, Escape).
    virtual bool handleKey(QKeyEvent& key) = 0;
    virtual void hide() = 0;
    // The rows it shows while open, so a query typed on over a space can keep it open; none
    // when it shows nothing.
    virtual const QList<MentionRow>* shownRows() const { return nullptr; }
};

// In-place editing of a sent message: its content with mention and link atoms,
// Cancel and Save, and the hint "Escape to cancel · Enter to save". Save is
// offered only while the trimmed text is not empty and differs from the
// trimmed original; the owner gets the trimmed text and stores the edit.
// Enter saves, Shift+Enter breaks the line; while the mention picker is shown
// it takes the keys first, so Escape closes it and Enter picks.
class MessageEditField : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        QString initialText;
        std::optional<QString> roomId;
        // The room's members who may be mentioned (for the picker).
        QList<ChatParticipant> participants;
        // The user's own assistant is labelled with the assistant's shared name.
        std::optional<QString> ownAssistantId;
        QString assistantName;
    };

    explicit MessageEditField(Inputs inputs, QWidget* parent = nullptr);
    ~MessageEditField() override;

    const Inputs& inputs() const { return _inputs; }
    QString text() const;
    bool canSave() const;
    // Emits saveRequested with the trimmed text when Save is offered.
    void save();
    void cancel();

    // The field owns the picker; none removes it.
    void setMentionPicker(std::unique_ptr<FieldMentionPicker> picker);
    FieldMentionPicker* mentionPicker() const { return _picker.get(); }
    std::optional<QString> mentionQuery() const { return _query; }

    // The picker's choices: the typed "@query" becomes the token and a space.
    void insertToken(const QString& token);
    void insertActor(const ChatParticipant& participant);
    // "@[agent:…]" for an agent, "@[user:…]" otherwise.
    QString actorToken(const ChatParticipant& participant) const;

    AtomTextEdit* field() const { return _field; }
    AppButton* saveButton() const { return _save; }
    AppButton* cancelButton() const { return _cancel; }

Q_SIGNALS:
    void saveRequested(const QString& trimmedText);
    void cancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onChanged();
    bool handleKey(QKeyEvent& key);
    void hidePicker();
    qsizetype caret() const;

    Inputs _inputs;
    AtomTextEdit* _field = nullptr;
    QWidget* _box = nullptr;
    AppButton* _cancel = nullptr;
    AppButton* _save = nullptr;
    QLabel* _hint = nullptr;
    std::unique_ptr<FieldMentionPicker> _picker;
    std::optional<QString> _query;
};

} // namespace tolvik
