#pragma once

#include <QWidget>

namespace tolvik {

// The settings card of the user's GitHub login, under its heading. Linking the
// login is not built yet: the card says so.
class GitHubUsernameCard : public QWidget
{
public:
    explicit GitHubUsernameCard(const QString& userId, const QString& heading, QWidget* parent = nullptr);
};

} // namespace tolvik
