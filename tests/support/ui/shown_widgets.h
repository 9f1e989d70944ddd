#pragma once

#include "support/fixtures/teams_backend_fixture.h"

#include <QLabel>
#include <QString>
#include <QWidget>

namespace tolvik::test {

// Waits until a label shown under `root` reads `text`.
inline bool showsLabelText(QWidget* root, const QString& text)
{
    return teamsWiringSpinUntil([&] {
        for (QLabel* label : root->findChildren<QLabel*>()) {
            if (label->isVisibleTo(root) && label->text() == text)
                return true;
        }
        return false;
    });
}

// Waits until a child of that name is shown under `root`; nullptr when none comes.
template <typename W>
W* shownChild(QWidget* root, const QString& name)
{
    W* found = nullptr;
    teamsWiringSpinUntil([&] {
        found = root->findChild<W*>(name);
        return found && found->isVisibleTo(root);
    });
    return found;
}

} // namespace tolvik::test
