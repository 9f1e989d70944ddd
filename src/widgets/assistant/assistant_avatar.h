#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class PersonAvatar;

// The round avatar of an agent: its picture when it has one, else the
// assistant's sparkle mark on the agent accent.
class AssistantAvatar : public QWidget
{
public:
    AssistantAvatar(int diameter, std::optional<QString> seatId, std::optional<QString> avatarUrl,
                    QWidget* parent = nullptr);

    int diameter() const { return _diameter; }
    const std::optional<QString>& seatId() const { return _seatId; }
    const std::optional<QString>& avatarUrl() const { return _avatarUrl; }
    // True when the picture is drawn by a person avatar inside.
    bool showsPicture() const { return _picture != nullptr; }

    QSize sizeHint() const override { return {_diameter, _diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _diameter;
    std::optional<QString> _seatId;
    std::optional<QString> _avatarUrl;
    PersonAvatar* _picture = nullptr;
};

} // namespace tolvik
