#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/messages/message_metadata_records.h"
#include "providers/chat/rooms/open_room_views.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AppButton;
class CollapsibleSection;

// What a transcript keeps of its folded rows while the list lives (room
// switches under the same list keep it): the folded lines the user opened,
// and the cause message an activity panel is loading.
class TranscriptFolds
{
public:
    bool isOpen(const QString& messageId) const { return _expanded.contains(messageId); }
    // Opens a closed line, closes an open one, then redraws.
    void toggle(const QString& messageId);
    const std::optional<QString>& loadingSourceId() const { return _loadingSource; }
    void setLoadingSource(std::optional<QString> causeId);
    // Activity panels the user opened; a redraw builds them open again.
    bool panelOpen(const QString& messageId) const { return _openPanels.contains(messageId); }
    void setPanelOpen(const QString& messageId, bool open);
    // Called after every change; the list draws its rows again.
    void setRedraw(std::function<void()> redraw) { _redraw = std::move(redraw); }

private:
    QSet<QString> _expanded;
    QSet<QString> _openPanels;
    std::optional<QString> _loadingSource;
    std::function<void()> _redraw;
};

// A transcript row made of several parts (a folded line over its message, a
// message over its activity panel), each at its height for the row's width.
class TranscriptRowStack : public QWidget
{
public:
    explicit TranscriptRowStack(QWidget* parent = nullptr);

    // The stack takes it over.
    void add(QWidget* part);
    const QList<QWidget*>& parts() const { return _parts; }
    // Told when a part's height changed on its own.
    void setOnHeightChanged(std::function<void()> callback) { _onHeightChanged = std::move(callback); }
    void partHeightChanged();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QList<QWidget*> _parts;
    std::function<void()> _onHeightChanged;
};

// What "Show source message" reaches outside the list.
struct SourceMessageSteps
{
    // An error counts as no message.
    std::function<QCoro::Task<std::optional<ChatMessage>>(QString messageId)> fetch;
    // Selects the room in the chat state and waits for it.
    std::function<QCoro::Task<void>(QString roomId)> selectRoom;
    std::function<void(const JumpToMessageTarget& target)> jump;
    std::function<void(const QString& text)> snack;
};

// Loads the cause message, opens its room and asks for a jump to it; a
// message that cannot be loaded or has no room says "Source message is
// unavailable". The loading mark is cleared however it ends (an error from
// the room selection or the jump is passed on). `folds` gone: the list went
// away, and nothing more is done.
[[nodiscard]] QCoro::Task<void> showSourceMessage(std::weak_ptr<TranscriptFolds> folds, QString causeId,
                                                  SourceMessageSteps steps);

// The "Activity details" panel under a coordinated message: kind, priority,
// depth, "Open task" and, with a cause message, "Show source message".
class ActivityDetailsPanel : public QWidget
{
public:
    static constexpr int kMaxWidth = 520;

    struct Actions
    {
        std::function<void(const QString& taskId)> openTask;
        std::function<void(const QString& causeId)> showSource;
        std::function<void(bool open)> openChanged;
    };

    ActivityDetailsPanel(MessageCoordination coordination, std::optional<QString> loadingSourceId, bool open,
                         Actions actions, QWidget* parent = nullptr);

    // The texts of the run before its buttons.
    QStringList itemTexts() const { return _items; }
    AppButton* openTaskButton() const { return _openTask; }
    // nullptr without a cause message.
    AppButton* sourceButton() const { return _source; }
    CollapsibleSection* section() const { return _section; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList _items;
    AppButton* _openTask = nullptr;
    AppButton* _source = nullptr;
    CollapsibleSection* _section = nullptr;
};

} // namespace tolvik
