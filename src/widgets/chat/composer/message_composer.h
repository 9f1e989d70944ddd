#pragma once

#include "models/agent_turns/composer_stop_targets.h"
#include "models/chat/composer/pending_attachment.h"
#include "models/chat/rooms/chat_room.h"
#include "models/voice/dictation_state.h"
#include "widgets/chat_media/chat_media_services.h"

#include <QList>
#include <QString>
#include <QColor>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QPainter;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

namespace tolvik {

class ChatSendButton;
class ComposerAttachmentActions;
class ComposerAttachmentChips;
class ComposerCard;
class ComposerKey;
class ComposerLinkPreview;
class ComposerNotice;
class ComposerStopButton;
class RecordingBar;
struct ComposerStopConfig;
class ShareOnSendRows;

// What the composer shows of the draft it is bound to.
struct ComposerDraftShown
{
    QString text;
    QList<PendingAttachment> attachments; // in staging order, handed-off ones included
    bool hdMode = false;
    bool filesOffered = true;
    bool hasContent = false;
    bool canSend = false;
    bool sendingExternal = false;
    bool heldBack = false;
    bool externalActive = false;

    bool operator==(const ComposerDraftShown&) const = default;
};

// What the dictation key and the recording bar show once voice is bound.
struct ComposerVoiceShown
{
    bool recordingBar = false;
    DictationState live = DictationState::idle;
    bool finishingDictation = false;
    bool transcribing = false;

    bool operator==(const ComposerVoiceShown&) const = default;
};

// The border pieces paintComposerOutline keeps, for the last few heights and looks.
class ComposerOutlineStrokes
{
public:
    ComposerOutlineStrokes();
    ~ComposerOutlineStrokes();
    ComposerOutlineStrokes(const ComposerOutlineStrokes&) = delete;
    ComposerOutlineStrokes& operator=(const ComposerOutlineStrokes&) = delete;

    struct Samples;
    Samples& samples() { return *_samples; }
    // How many heights and looks have their pieces kept.
    int keptCount() const;

private:
    std::unique_ptr<Samples> _samples;
};

// Paints the composer's rounded outline at `box`: the fill, then a one-point border on the
// box's inner edge. With `strokes`, the border's straight runs come from pieces drawn once
// there for its height, radius, colour and density, pixel for pixel as drawn directly.
void paintComposerOutline(QPainter& painter, const QRect& box, double radius, const QColor& fill,
                          const QColor& border, ComposerOutlineStrokes* strokes);

// The most a paste may make the composer's text. The field lays a paste out whole, at about a
// millisecond per thousand characters, and again at each key on a line that long: past this
// the window would stop answering for a noticeable while.
inline constexpr qsizetype kComposerMaxPasteChars = 40'000;

// The message composer at the foot of a room: the read-only reason, or the
// shell with the staged files, the HD chip and the input row. It shows the
// draft it is given and tells what the user did by signals.
class MessageComposer : public QWidget
{
    Q_OBJECT

public:
    // `media` shows the link preview and the answered photo.
    explicit MessageComposer(ChatMediaServices media, QWidget* parent = nullptr);
    ~MessageComposer() override;

    // The draft to show (and, once voice is bound, its keys); the text shown in the field stays the user's.
    void setDraft(ComposerDraftShown draft, std::optional<ComposerVoiceShown> voice = std::nullopt);
    const ComposerDraftShown& draft() const { return _draft; }
    // Writes the field's text as the composer's own (a draft load or a clear): no edit is told.
    void replaceText(const QString& text);
    // Writes the field's text as if typed: textEdited follows.
    void setFieldText(const QString& text);
    // Focuses the field when it is shown.
    void focusField();
    // Paints the shell's outline offscreen where the composer is laid out now, as it looks with
    // and without the field's focus (idle time): the first paint then copies its box and border.
    void prepareLook();
    // A test made now of whether the same account is still signed in (a late
    // pick is dropped once it fails); unset: every result is kept.
    void setAccountCheck(std::function<std::function<bool()>()> makeCheck) { _makeAccountCheck = std::move(makeCheck); }
    std::function<bool()> accountCheck() const { return _makeAccountCheck ? _makeAccountCheck() : std::function<bool()>(); }

    // Set: the composer is replaced by the reason; typed text stays in the draft.
    void setReadOnlyReason(std::optional<QString> reason);
    // Replaces the default hint of the field.
    void setHintText(std::optional<QString> hint);
    // One line above the composer; hidden while the audience is private.
    void setNotice(std::optional<QString> notice);
    void setAudiencePrivate(bool isPrivate);
    // A new reply target focuses the field after this event; the same one again or none does nothing.
    void setReplyToMessageId(std::optional<QString> messageId);
    std::optional<QString> replyToMessageId() const { return _replyToMessageId; }
    // Keys go here first while the mention picker is open; true: handled.
    void setMentionPickerKeys(std::function<bool(QKeyEvent&)> handler) { _mentionPickerKeys = std::move(handler); }

    QTextEdit* field() const { return _field; }
    // A card between the notice and the field (reply bar, thread toggle, ...),
    // kept in the order added; its owner shows and hides it.
    void addAboveComposer(QWidget* card);
    ShareOnSendRows* shareOnSendRows() const { return _shareRows; }

    // Attachments: the selected room (none: no room) decides the Attach key
    // and the menu's rows; the actions open the menu, pickers and the emoji sheet.
    void setRoom(std::optional<ChatRoom> room);
    ComposerAttachmentActions* attachmentActions() const { return _attachmentActions; }
    QWidget* attachKey() const;
    // Rows above the shell and a row under the field, for the composer's bars and choosers.
    QWidget* aboveFieldSlot() const { return _aboveField; }
    QWidget* belowFieldSlot() const { return _belowField; }
    // Shows each slot only while one of its controls is shown; call after showing or hiding one.
    void refreshSlots();
    // The agent stop key after the dictation key (a stop-all room wins over
    // one run); `actions` gives its after-stop refresh and the room's stop-all.
    void setAgentStop(const ComposerStopTargets& targets, const ComposerStopConfig& actions);
    ComposerStopButton* stopKey() const { return _stop; }
    // The preview of the first web address in the text (composer_link_preview.h).
    ComposerLinkPreview* linkPreview() const { return _linkPreview; }
    ComposerAttachmentChips* attachmentChips() const { return _chips; }
    // Voice notes and dictation: the recording bar in place of the input row
    // (the first call makes it); the voice given to setDraft shows it and the keys.
    RecordingBar* enableRecordingBar();
    RecordingBar* recordingBar() const { return _recordingBar; }

Q_SIGNALS:
    // The user's edit of the field's text.
    void textEdited(const QString& text);
    // Enter, or the send key.
    void sendRequested();
    void hdToggleRequested();
    void readOnlyChanged(bool readOnly);
    void filesDropped(const QStringList& paths);
    // A paste longer than kComposerMaxPasteChars, kept out of the field: the text pasted.
    void longTextPasted(const QString& text, qsizetype limit);
    // The live key while a dictation runs.
    void dictationStopRequested();
    // Ctrl+K (Command+K) in the field: the link dialog's hook.
    void linkRequested();
    void focusChanged(bool focused);
    // The keys whose panels and pickers live elsewhere.
    void attachRequested();
    void emojiRequested();
    void cameraRequested();
    void dictationRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void showHdNotice();
    bool isWide() const;
    void onFieldEdited();
    bool handleFieldKey(QKeyEvent& key);
    void refreshVoice();
    void requestSend();
    // What paintEvent draws itself: the outline of the shell, or of the read-only box. A
    // refresh that leaves it as last painted asks for no paint; the children repaint what
    // they change.
    struct ShellOutline
    {
        QRect box;
        bool readOnly = false;
        double radius = 0;
        QColor fill;
        QColor border;

        bool operator==(const ShellOutline&) const = default;
    };
    ShellOutline shellOutline() const;
    std::optional<ShellOutline> _paintedOutline;
    ComposerOutlineStrokes _outlineStrokes;

    ComposerDraftShown _draft;
    std::optional<ComposerVoiceShown> _voice;
    std::function<std::function<bool()>()> _makeAccountCheck;
    std::optional<QString> _readOnlyReason;
    std::optional<QString> _hintText;
    std::function<bool(QKeyEvent&)> _mentionPickerKeys;
    std::optional<QString> _notice;
    bool _audiencePrivate = false;
    std::optional<QString> _replyToMessageId;
    bool _writingText = false;

    ComposerNotice* _noticeRow = nullptr;
    QVBoxLayout* _aboveComposer = nullptr;
    ShareOnSendRows* _shareRows = nullptr;
    QWidget* _readOnlyBox = nullptr;
    QLabel* _readOnly = nullptr;
    QWidget* _shell = nullptr;
    ComposerCard* _attachments = nullptr;
    QLabel* _attachmentNames = nullptr;
    QPushButton* _hdChip = nullptr;
    // The style sheet last given to the HD chip: setting one again re-parses and re-polishes it.
    std::optional<bool> _hdChipStyledFor;
    // The field's padding last asked for: asking again resizes and repaints the field (its style
    // sheet answers every ask), though nothing it shows moves.
    std::optional<QMargins> _fieldPaddingAsked;
    ComposerKey* _attach = nullptr;
    QTextEdit* _field = nullptr;
    ComposerKey* _emoji = nullptr;
    ComposerKey* _camera = nullptr;
    ChatSendButton* _send = nullptr;
    ComposerKey* _dictate = nullptr;
    ComposerAttachmentActions* _attachmentActions = nullptr;
    QWidget* _aboveField = nullptr;
    QWidget* _belowField = nullptr;
    ComposerStopTargets _stopTargets;
    ComposerStopButton* _stop = nullptr;
    QHBoxLayout* _inputRow = nullptr;
    ComposerLinkPreview* _linkPreview = nullptr;
    ComposerAttachmentChips* _chips = nullptr;
    RecordingBar* _recordingBar = nullptr;
    QWidget* _inputRowBox = nullptr;
};

} // namespace tolvik
