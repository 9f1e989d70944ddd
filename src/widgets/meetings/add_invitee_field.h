#pragma once

#include "core/meetings/schedule_meeting_logic.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace tolvik {

class AppSpinner;

// "Add people or an email": while focused or holding text it lists at most five suggestions from
// the workspace's people and the people a roster search found for the typed text (the owner runs
// it on queryChanged, from two characters): a person, "Invite " and an address, or a note.
// Choosing one, or Return (the text as an e-mail), tells the owner and clears the field.
class AddInviteeField : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kShownSuggestions = 5;

    static constexpr qsizetype kMinSearchLength = 2;

    explicit AddInviteeField(QWidget* parent = nullptr);
    ~AddInviteeField() override;

    // Keys not to offer again: user ids and the lower-cased addresses of e-mail guests.
    void setExistingKeys(const QSet<QString>& keys);
    // The active workspace's people, offered before any search.
    void setTeam(const QList<InvitePerson>& team);
    void setCurrentUserId(const std::optional<QString>& userId);
    // What the roster search found for the current text, and whether one is running.
    void setFound(const QList<InvitePerson>& found, bool searching);

    QLineEdit* input() const { return _input; }
    const QList<InviteSuggestion>& shown() const { return _shown; }
    bool nobodyFoundShown() const;
    bool searching() const { return _searching; }

Q_SIGNALS:
    void personPicked(const InvitePerson& person);
    void emailEntered(const QString& text);
    // The text changed: the owner searches for it (an empty text drops what was found).
    void queryChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void done();

    QSet<QString> _existing;
    QList<InvitePerson> _team;
    std::optional<QString> _currentUserId;
    QList<InvitePerson> _found;
    bool _searching = false;
    QList<InviteSuggestion> _shown;
    QLineEdit* _input;
    AppSpinner* _spinner;
    QWidget* _list = nullptr;
    QVBoxLayout* _listHome;
    bool _nobody = false;
};

} // namespace tolvik
