#pragma once

#include "widgets/ui/controls/app_interaction.h"

#include <QString>
#include <QWidget>

namespace tolvik {

class AppButton;

// The header row of a rail section: a chevron and the upper-case title, one tap target.
class RailSectionHeader : public AppInteraction
{
public:
    RailSectionHeader(const QString& title, bool collapsed, QWidget* parent = nullptr);
    void setCollapsed(bool collapsed);
    QString title() const { return _title; }

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;

private:
    QString _title;
    bool _collapsed;
};

// A collapsible rail section: the header, then the child only while open. A tap on the header is
// told by toggled(); the owner decides and calls setCollapsed.
class RailSection : public QWidget
{
    Q_OBJECT

public:
    // Takes the child over.
    RailSection(const QString& title, bool collapsed, QWidget* child, QWidget* parent = nullptr);

    void setCollapsed(bool collapsed);
    bool collapsed() const { return _collapsed; }
    RailSectionHeader* header() const { return _header; }
    QWidget* child() const { return _child; }

Q_SIGNALS:
    void toggled();

private:
    bool _collapsed;
    RailSectionHeader* _header = nullptr;
    QWidget* _child = nullptr;
};

// The filters heading: the upper-case title and, while offered, a "Reset" action.
class RailFiltersHeading : public QWidget
{
    Q_OBJECT

public:
    explicit RailFiltersHeading(const QString& title, bool resettable = false, QWidget* parent = nullptr);

    void setResettable(bool resettable);
    // Null while not offered.
    AppButton* resetButton() const;

Q_SIGNALS:
    void resetRequested();

private:
    AppButton* _reset = nullptr;
};

} // namespace tolvik
