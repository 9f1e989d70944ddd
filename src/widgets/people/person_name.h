#pragma once

#include "core/theme/apple_typography.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class IdentityWatch;
class PersonDirectory;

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

// A person's live display name as plain text, from the person directory of the
// window it is shown in (PersonDirectory::of).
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
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void followDirectory();
    TextStyle style() const;
    PersonNameConfig _config;
    QPointer<PersonDirectory> _directory;
    QMetaObject::Connection _userChanged;
    QString _displayName;
    std::shared_ptr<IdentityWatch> _watch;
};

} // namespace tolvik
