#pragma once

#include "models/community/community_post.h"
#include "utils/async/alive_token.h"
#include "utils/time/instant.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace tolvik {

class AllCommunityNotifier;
class AnchoredMenu;
class AppButton;
class AppInput;
class CommunityBoostButton;
class CommunityPostComments;
class KeyedList;
class StateContainer;

// The full view of one community post: author, time and type, title and body (edited in place by
// the author), tags, the money section with the bounty's actions, like and boost, the comments and,
// pinned under them, the comment box. Watches only its own post in the feed that holds it.
class CommunityPostReader : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kContentWidth = 680;

    // `nav` goes at the end of the header row, `footer` after the comments; the reader owns both.
    CommunityPostReader(StateContainer& state, CommunityPost post, std::optional<QString> feedTeamId,
                        QWidget* nav = nullptr, QWidget* footer = nullptr, QWidget* parent = nullptr);
    ~CommunityPostReader() override;

    // The post shown: the feed's copy, else the one given.
    const CommunityPost& shownPost() const { return _shown; }
    bool isAuthor() const { return _author; }
    bool isEditing() const { return _editing; }
    bool isSaving() const { return _saving; }
    const std::optional<QString>& bountyAction() const { return _bountyAction; }
    CommunityPostComments* comments() const { return _comments; }
    KeyedList* list() const { return _list; }
    AnchoredMenu* moreMenu() const { return _more; }
    AppInput* titleField() const { return _titleField; }
    AppInput* bodyField() const { return _bodyField; }
    AppButton* saveButton() const { return _save; }
    // How often the header, text and money rows were made again (the narrowed watch's effect).
    int rebuildCount() const { return _rebuilds; }

    // The time ages are told against in a window without a process context (fixtures).
    void setFixedNowForFixtures(Instant now);
    Instant now() const;

    void setEditing(bool editing);
    void saveEdit();
    void deletePost();
    void runBounty(const QString& action);
    void like();

Q_SIGNALS:
    // The author deleted the post; told before the delete is sent.
    void deleted();

private:
    class Rows;
    friend class Rows;
    void showPost(const CommunityPost& post);
    void refreshKeys(const QStringList& changed);
    QWidget* makePart(const QString& key, QWidget* parent);
    QWidget* header();
    QWidget* text();
    QWidget* tags();
    QWidget* money();
    QWidget* actions();

    StateContainer* _state;
    CommunityPost _given;
    CommunityPost _shown;
    std::optional<QString> _feedTeamId;
    QPointer<QWidget> _nav;
    QPointer<QWidget> _footer;
    bool _author = false;
    bool _gamification = false;
    bool _editing = false;
    bool _saving = false;
    QString _editTitle;
    QString _editBody;
    std::optional<QString> _bountyAction;
    int _rebuilds = 0;
    KeyedList* _list = nullptr;
    CommunityPostComments* _comments = nullptr;
    AnchoredMenu* _more = nullptr;
    AppInput* _titleField = nullptr;
    AppInput* _bodyField = nullptr;
    AppButton* _save = nullptr;
    AliveToken _alive;
    Instant _fixedNow;
};

} // namespace tolvik
