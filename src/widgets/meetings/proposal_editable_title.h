#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QStackedLayout;

namespace tolvik {

// A proposal's title that turns into a field on a tap: Return or leaving the field commits the
// trimmed text, Escape puts the title back. A blank or unchanged text commits nothing.
class ProposalEditableTitle : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxLength = 200;

    explicit ProposalEditableTitle(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setEditable(bool editable);
    void setSaving(bool saving);
    QString title() const { return _title; }
    bool isEditable() const { return _editable; }
    bool editing() const { return _editing; }
    QLineEdit* field() const { return _field; }

    void startEditing();
    void commit();
    void revert();

Q_SIGNALS:
    void committed(QString title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRest();

    QString _title;
    bool _editable = false;
    bool _saving = false;
    bool _editing = false;
    QStackedLayout* _stack = nullptr;
    QLabel* _rest = nullptr;
    QLineEdit* _field = nullptr;
};

} // namespace tolvik
