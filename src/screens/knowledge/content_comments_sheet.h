#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedWidget;

namespace tolvik {

class AppInput;
class Clock;
class ContentCommentsNotifier;
class KeyedList;
class PanelRoute;
struct ContentComment;

// The comment thread of one knowledge item: a count, the comments (replies indented), a reply
// banner and the input. Every time a sheet is made it loads the first page again; the holder it
// shows outlives it. Delete is offered only on the signed-in user's own comments.
class ContentCommentsSheet final : public QWidget
{
    Q_OBJECT

public:
    ContentCommentsSheet(ContentCommentsNotifier& comments, QString contentType, std::optional<QString> signedInUserId,
                         Clock& clock, QWidget* parent = nullptr);
    ~ContentCommentsSheet() override;

    // Opens the sheet over the window of `context`, inside its own snack-bar host.
    static PanelRoute* present(QWidget* context, ContentCommentsNotifier& comments, QString contentType,
                     std::optional<QString> signedInUserId, Clock& clock);

    AppInput* input() const { return _input; }
    KeyedList* list() const { return _list; }
    QString headerCountText() const;
    std::optional<QString> replyToId() const { return _replyToId; }
    // Which body shows: the spinner, the empty view or the list.
    enum class Body { loading, empty, list };
    Body body() const;

    void setReply(const ContentComment& comment);
    void cancelReply();
    void submit();
    void deleteComment(const QString& commentId);

Q_SIGNALS:
    // A refused comment or deletion, as shown in the snack bar.
    void messageShown(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Rows;
    friend class Rows;

    void showState();
    void showReply();
    void showMessage(const QString& text);

    ContentCommentsNotifier& _comments;
    QString _contentType;
    std::optional<QString> _me;
    Clock& _clock;
    std::optional<QString> _replyToId;
    std::optional<QString> _replyToName;
    QLabel* _count = nullptr;
    QStackedWidget* _body = nullptr;
    KeyedList* _list = nullptr;
    QWidget* _replyBanner = nullptr;
    QLabel* _replyText = nullptr;
    AppInput* _input = nullptr;
};

} // namespace tolvik
