#pragma once

#include <QWidget>

#include <memory>
#include <vector>

namespace tolvik {

class MessageInputState;

// The message composer in its states with fixture data: empty, with text,
// with staged files and the HD chip, and read-only.
class ComposerGallery : public QWidget
{
public:
    explicit ComposerGallery(QWidget* parent = nullptr);
    ~ComposerGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::unique_ptr<MessageInputState>> _states;
};

} // namespace tolvik
