#pragma once

#include <QWidget>

namespace tolvik {

// The "Comment" composer on a quoted passage with a comment being written and its "@" picker
// open on a teammate.
class CommentComposerGallery : public QWidget
{
public:
    explicit CommentComposerGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
