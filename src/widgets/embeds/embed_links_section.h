#pragma once

#include <QWidget>

namespace tolvik {

// The products of other workspaces linked to the user, under a heading. No
// linked products are read yet: the block says so.
class EmbedLinksSection : public QWidget
{
public:
    explicit EmbedLinksSection(const QString& heading, QWidget* parent = nullptr);
};

} // namespace tolvik
