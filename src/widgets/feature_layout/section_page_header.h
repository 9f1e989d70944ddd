#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace tolvik {

class AppButton;

// The header of a section's page: a back button, a one-line title (cut with an ellipsis) with an
// optional muted lead, an item beside the title and the actions at the end.
class SectionPageHeader : public QWidget
{
    Q_OBJECT

public:
    explicit SectionPageHeader(QWidget* parent = nullptr);
    ~SectionPageHeader() override;

    // "lead" in the muted colour and regular weight, then the title.
    void setTitle(const QString& title, const QString& lead = {});
    QString title() const { return _title; }
    QString lead() const { return _lead; }
    QString plainTitle() const { return _lead + _title; }
    // The width the whole title takes on one line, uncut.
    int titleTextWidth() const;
    void setBackLabel(const QString& label);
    AppButton* backButton() const { return _back; }
    // Taken over; replaces the one before.
    void setTitleAccessory(QWidget* accessory);
    void addAction(QWidget* action);
    void clearActions();
    // The width the actions ask for, side by side.
    int actionsWidth() const;

Q_SIGNALS:
    void backRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshTitle();

    AppButton* _back = nullptr;
    QLabel* _titleLabel = nullptr;
    QHBoxLayout* _accessory = nullptr;
    QHBoxLayout* _actions = nullptr;
    QString _title;
    QString _lead;
};

} // namespace tolvik
