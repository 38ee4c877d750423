#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

// Controls whose key presses go to a handler first, as the forms expect.
// A handler receives the character typed (Enter is 13, backspace 8) and may
// set it to null to drop the key. It runs through the event boundary: a stop
// or an error drops the key as well.
using KeyPressHandler = std::function<void(QChar &key)>;

class TLookupButton;

class TEdit : public QLineEdit {
    Q_OBJECT
public:
    TEdit(const QString &name, QWidget *parent);

    KeyPressHandler OnKeyPress;
    // The field's ">>>" button, opened from the keyboard with F4 or
    // Alt+Down, as desktop fields open their drop-downs.
    void SetLookup(TLookupButton *button) { m_lookup = button; }
    std::function<void()> OnEnter; // focus gained
    std::function<void()> OnExit;  // focus lost

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    TLookupButton *m_lookup = nullptr;
};

class TComboBox : public QComboBox {
    Q_OBJECT
public:
    TComboBox(const QString &name, QWidget *parent);

    KeyPressHandler OnKeyPress;
    // Shows a name as the box's text, its list standing on that name when
    // the list has it, so Down and Up move on from there.
    void ShowName(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// The small ">>>" button at the right end of a field: visible only while
// the field (or the button itself) has the focus.
class TLookupButton : public QPushButton {
    Q_OBJECT
public:
    TLookupButton(const QString &name, TEdit *field);
    TEdit *Field() const { return m_field; }
    // Places the button over the right end of its field.
    void Place();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    TEdit *m_field;
};

// A flat button, as on a toolbar: a click leaves the focus where it was,
// but Tab reaches it and Enter or Space presses it; while it has the focus
// it stands out as a raised button, so the operator sees where the keys go.
class TSpeedButton : public QPushButton {
    Q_OBJECT
public:
    TSpeedButton(const QString &name, const QString &caption, QWidget *parent);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

// Shows the button while its field (or the button) has the focus.
void AttachLookupButton(TLookupButton *button);

// Runs a key through a handler; returns the character to use (null: dropped).
QChar RunKeyPress(const KeyPressHandler &handler, QKeyEvent *event);
// Runs a key through a handler, then hands what is left of it to the control.
void DeliverKeyPress(const KeyPressHandler &handler, QKeyEvent *event, const std::function<void(QKeyEvent *)> &control);
