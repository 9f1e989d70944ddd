#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace tolvik {

// A section's header: its title, an optional count in tabular figures, an
// optional tag, and actions at the end.
class AppSectionHeader : public QWidget
{
public:
    explicit AppSectionHeader(const QString& title, QWidget* parent = nullptr);
    ~AppSectionHeader() override;

    void setTitle(const QString& title);
    QString title() const;
    // Shown only from 1 up.
    void setCount(std::optional<int> count);
    bool countShown() const;
    QString countText() const;
    // Shown after the title (and count); the header takes it over.
    void setTag(QWidget* tag);
    // Added at the end, 4 apart; the header takes them over.
    void addAction(QWidget* action);

    QWidget* titleWidget() const;
    QWidget* countWidget() const;

private:
    void restyle();

    struct Parts;
    Parts* _parts;
};

} // namespace tolvik
