#pragma once

#include "core/theme/apple_typography.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class IdentityWatch;

struct PersonNameConfig
{
    QString name;
    QString id;
    std::optional<TextStyle> style; // default: the body style in the label colour
    int maxLines = 1;
    Qt::TextElideMode overflow = Qt::ElideRight;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Maps the resolved name to the text shown; nothing shows the name itself.
    std::function<std::optional<QString>(const QString&)> format;
};

// A person's live display name as plain text.
class PersonName : public QWidget
{
public:
    explicit PersonName(PersonNameConfig config, QWidget* parent = nullptr);
    ~PersonName() override;

    // The resolved display name and the text shown for it.
    QString displayName() const { return _displayName; }
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    TextStyle style() const;
    PersonNameConfig _config;
    QString _displayName;
    std::shared_ptr<IdentityWatch> _watch;
};

} // namespace tolvik
