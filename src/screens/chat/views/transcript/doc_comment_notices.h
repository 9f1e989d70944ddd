#pragma once

#include <QStringList>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class StateContainer;
struct WatchedDocComment;

// Under the messages of a thread that discusses a document comment: whether
// the comment's text was edited away and whether it was resolved, and by whom.
class DocCommentNotices : public QWidget
{
public:
    // `roomId` is the thread's, `parentRoomId` the room it belongs to.
    DocCommentNotices(StateContainer& state, const QString& roomId, const QString& parentRoomId,
                      QWidget* parent = nullptr);

    // The notices shown, first to last.
    QStringList notices() const { return _notices; }
    static QStringList noticesFor(const std::optional<WatchedDocComment>& watched);

private:
    void rebuild(const std::optional<WatchedDocComment>& watched);

    QVBoxLayout* _column = nullptr;
    QStringList _notices;
};

} // namespace tolvik
