#pragma once

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "utils/json/json.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace tolvik {

class AppButton;
class ThemedLabel;

// What an invitation card reads from an invite record (all plain text).
// The team's name: "team_name", else "a team".
QString inviteTeamName(const Json& invite);
// The first letter of `name` in capitals; "?" for an empty name.
QString inviteAvatarLetter(const QString& name);
// "<inviter> invited you as <role>": "inviter_name" (else "inviter_username"
// when asked), else "Someone"; the role, else "member".
QString inviteInvitedLine(const Json& invite, bool withUsername);
// A present, non-empty text of the record.
std::optional<QString> inviteText(const Json& invite, std::string_view key);

// Plain text in a theme style and colour role, wrapping.
ThemedLabel* teamsText(const QString& text, const TextStyle& style, ColorRole role, QWidget* parent);

// Turns the accept and decline buttons busy (accept shows a spinner) or back.
void setInviteAnswersBusy(AppButton* accept, AppButton* decline, bool busy);

// The round avatar of a team: its letter on an accent tint.
class InviteTeamAvatar : public QWidget
{
    Q_OBJECT

public:
    InviteTeamAvatar(QString letter, int size, QWidget* parent = nullptr);
    QString letter() const { return _letter; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _letter;
};

// A box tinted with its colour at 10 % (corner radius 8) around centred
// text of that colour.
class InviteBanner : public QWidget
{
    Q_OBJECT

public:
    InviteBanner(const QString& text, std::function<QColor()> color, QWidget* parent = nullptr);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<QColor()> _color;
    QLabel* _label;
};

// Someone's personal message: italics in a lightly filled box (radius 8).
class InviteMessageBox : public QWidget
{
public:
    explicit InviteMessageBox(const QString& text, QWidget* parent = nullptr);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* _label;
};

} // namespace tolvik
