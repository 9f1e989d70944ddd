#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "models/chat/media/media_preview_rules.h"
#include "models/work/entity.h"
#include "utils/async/alive_token.h"
#include "widgets/media_viewer/media_editor_screen.h"
#include "widgets/media_viewer/video_page.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;

namespace tolvik {

namespace media_preview_parts {
class PreviewPageSlide;
} // namespace media_preview_parts

class CaptionEmojiButton;
class VoiceNoteFocus;
class MentionsOverlay;
class RouteFade;
struct SnackBarRequest;

// Photos made standard: scaled to 1600 pixels wide when wider (area
// averaging), JPEG quality 80. Bytes that do not decode come back unchanged.
inline constexpr int kStandardPhotoWidth = 1600;
inline constexpr int kStandardPhotoQuality = 80;
QByteArray encodeStandardImage(const QByteArray& bytes);

// Tasks and documents whose lower-cased title holds the trimmed, lower-cased query (all for an empty one).
QList<Entity> filterPreviewMentionEntities(const QList<Entity>& entities, const QString& query);

// The white sheet with a folded corner drawn on a file's card, in a box of `size`.
void paintPreviewDocSheet(QPainter& painter, QSizeF size);

// What the preview reaches besides its inputs; the editor and the discard question absent are the
// app's own.
struct ChatMediaPreviewDeps
{
    // The crop screen for `crop`, the picture editor for the other tools: the new file, none when left.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* window, QString path, EditorTool tool)> editPicture;
    // Where a video already sent is found or fetched: the account's videos.
    std::shared_ptr<VideoSourceResolver> video;
    // Who holds the device's audio while a voice note plays; none: the note holds nothing.
    VoiceNoteFocus* audioFocus = nullptr;
    // The discard question; true when confirmed.
    std::function<QCoro::Task<bool>(QWidget* context, QString title, QString message)> confirmDiscard;
    std::function<void(const SnackBarRequest&)> showSnack;
    // Saving a copy: the bytes at a remote address (throws, with what went wrong, on failure) and
    // the save of bytes under a name, answering where it went ("Downloads"). None: nothing is saved.
    std::function<QCoro::Task<QByteArray>(QString url)> downloadFile;
    std::function<QString(const QByteArray& bytes, const QString& fileName)> saveCopy;
    // The people "@" offers (already without the viewer) and the viewer's own assistant.
    std::function<QList<ChatParticipant>()> mentionPeople;
    std::function<std::optional<ChatParticipant>()> ownAssistant;
    // The tasks and documents "@" offers, loaded once after the preview is shown.
    std::function<QCoro::Task<QList<Entity>>()> loadMentionEntities;
};

// The black, window-filling preview of files picked for a chat before they
// are sent: a page per item, the strip with add-more and remove, one caption
// for the batch, photo quality and editing, saving a copy, and the send row.
// It never sends or uploads: its caller hears everything through the
// request's callbacks.
class ChatMediaPreviewDialog : public QWidget
{
    Q_OBJECT

public:
    ChatMediaPreviewDialog(MediaPreviewRequest request, ChatMediaPreviewDeps deps = {}, QWidget* parent = nullptr);
    ~ChatMediaPreviewDialog() override;

    // Fills the window of `context`, fading in over 220 ms (out over 180 ms),
    // with the keyboard focus; completes once the preview has closed.
    [[nodiscard]] static QCoro::Task<void> show(QWidget* context, MediaPreviewRequest request,
                                                ChatMediaPreviewDeps deps = {});
    static ChatMediaPreviewDialog* openOver(QWidget* window, MediaPreviewRequest request,
                                            ChatMediaPreviewDeps deps = {});

    const QList<PreviewAttachment>& attachments() const { return _attachments; }
    int currentIndex() const { return _currentIndex; }
    std::optional<PreviewAttachment> current() const;
    bool isClosed() const { return _closed; }
    QString caption() const;
    QPlainTextEdit* captionField() const { return _caption; }
    CaptionEmojiButton* emojiButton() const { return _emojiButton; }
    // The text after "@" while the mention list is open.
    const std::optional<QString>& mentionQuery() const { return _mentionQuery; }
    const QList<Entity>& filteredEntities() const { return _filteredEntities; }
    MentionsOverlay* mentionList() const;
    // The full-quality file of each photo made standard.
    const QMap<QString, QString>& hdOriginals() const { return _hdOriginals; }
    // The page of the current item (built on first use).
    QWidget* currentPage();

    // Pages slide over 220 ms (ease-out); the index changes at once.
    void goToIndex(int index);
    bool isSliding() const;
    void goNext();
    void goPrev();
    void removeAttachment(const QString& id);
    void sendAll();
    void addMore();
    // Escape and the close key: the discard question when the caption changed.
    [[nodiscard]] QCoro::Task<void> confirmDiscardIfNeeded();
    [[nodiscard]] QCoro::Task<void> toggleHd();
    [[nodiscard]] QCoro::Task<void> editCurrent(EditorTool tool);
    [[nodiscard]] QCoro::Task<void> downloadCurrent();
    // Puts "@<label> " over the mention being typed.
    void insertMention(const QString& label);
    void insertEmoji(const QString& emoji);
    // Closes without asking (the caller's close, add-more).
    void closePreview();

Q_SIGNALS:
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void placeChevrons();
    void rebuildPages();
    void showCurrent();
    void refreshChrome();
    void stopSlide();
    void onCaptionChanged();
    void closeMentions();
    void snack(const QString& text, qint64 durationMs = 4000);
    void replaceItem(const PreviewAttachment& item);
    qsizetype indexOfId(const QString& id) const;
    [[nodiscard]] QCoro::Task<void> loadMentionEntities();

    MediaPreviewRequest _request;
    ChatMediaPreviewDeps _deps;
    QList<PreviewAttachment> _attachments;
    int _currentIndex = 0;
    QMap<QString, QString> _hdOriginals;
    std::optional<QString> _mentionQuery;
    QList<Entity> _mentionableEntities;
    QList<Entity> _filteredEntities;
    bool _closed = false;
    bool _asking = false;
    AliveToken _alive;

    RouteFade* _fade = nullptr;
    QWidget* _toolbar = nullptr;
    QToolButton* _hdButton = nullptr;
    QStackedWidget* _pager = nullptr;
    QList<QWidget*> _pages;
    QWidget* _empty = nullptr;
    QToolButton* _prev = nullptr;
    QToolButton* _next = nullptr;
    media_preview_parts::PreviewPageSlide* _slide = nullptr;
    QWidget* _strip = nullptr;
    QWidget* _bottom = nullptr;
    QWidget* _captionPill = nullptr;
    QPlainTextEdit* _caption = nullptr;
    CaptionEmojiButton* _emojiButton = nullptr;
    QPointer<MentionsOverlay> _mentionList;
    QWidget* _recipientPill = nullptr;
    QToolButton* _send = nullptr;
};

} // namespace tolvik
