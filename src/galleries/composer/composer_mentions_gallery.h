#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace tolvik {

class MessageInputState;

// A room composer with the mention picker open over it: "@" alone (people,
// groups, broadcasts, tasks under their mission, documents) or a typed query.
class ComposerMentionsGallery : public QWidget
{
public:
    explicit ComposerMentionsGallery(const QString& query, QWidget* parent = nullptr);
    ~ComposerMentionsGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<MessageInputState> _state;
};

} // namespace tolvik
