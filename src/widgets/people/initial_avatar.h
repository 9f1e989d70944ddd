#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace tolvik {

class AvatarImageSource;

struct InitialAvatarConfig
{
    int size = 32;
    QString name;
    std::optional<QColor> fill;      // default ink 8
    std::optional<QColor> textColor; // default ink 60
    QString photoUrl;                // shown instead of the disc once loaded
    bool fullInitials = false;       // two initials instead of the first letter

    bool operator==(const InitialAvatarConfig&) const = default;
};

// Initials on a given colour, for groups and senders without a user id.
class InitialAvatar : public QWidget
{
    Q_OBJECT

public:
    explicit InitialAvatar(InitialAvatarConfig config, QWidget* parent = nullptr);
    ~InitialAvatar() override;

    const InitialAvatarConfig& config() const { return _config; }
    // Shows another group in place; an equal config repaints nothing.
    void setConfig(InitialAvatarConfig config);
    QString initials() const;
    QColor fillColor() const;
    QColor textColor() const;
    bool showsPhoto() const;
    QSize sizeHint() const override { return {_config.size, _config.size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    InitialAvatarConfig _config;
    AvatarImageSource* _source;
};

} // namespace tolvik
