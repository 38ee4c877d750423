/*
 * Routes each key press in the program's fields through a per-control handler before the Qt widget
 * sees it. characterOf reduces the event to one character, RunKeyPress runs the handler under
 * Guarded, and DeliverKeyPress then gives the widget the original event, a replacement carrying
 * the changed character, or nothing. TEdit, TComboBox (and the grid) build their key handling on
 * this. TEdit also runs its focus hooks under Guarded and opens its lookup button from the
 * keyboard. TLookupButton lies over the field's right end, shown and hidden by the focus hooks
 * that AttachLookupButton installs.
 */
#include "widgets/controls.h"

#include "shell/guard.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

// The character a key press types, as the forms' key handlers see it:
// printable characters, Enter (13) and Backspace (8). Editing keys and
// shortcuts type nothing (X11 sends Delete as U+007F and Ctrl+A as U+0001);
// the field handles them itself.
QChar characterOf(const QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(13);
    case Qt::Key_Backspace:
        return QChar(8);
    default:
        break;
    }
    // Ctrl and Meta chords count as typing nothing, whatever text they carry, so they reach the
    // control untouched.
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return QChar();
    const QString text = event->text();
    // Multi-character text, control characters and U+007F give null: Delete's text is U+007F, so
    // Delete goes to the field unchanged.
    if (text.size() != 1 || text[0].unicode() < 0x20 || text[0].unicode() == 0x7F)
        return QChar();
    return text[0];
}

} // namespace

QChar RunKeyPress(const KeyPressHandler &handler, QKeyEvent *event) {
    QChar key = characterOf(event);
    // With no handler, or a key that types nothing, the character is returned as it is and the
    // control later gets the original event.
    if (!handler || key.isNull())
        return key;
    bool completed = false;
    // completed is set only when the handler returns normally; if Guarded stops an error or a
    // stop, the key comes back null and is dropped.
    Guarded([&] {
        handler(key);
        completed = true;
    });
    return completed ? key : QChar();
}

void DeliverKeyPress(const KeyPressHandler &handler, QKeyEvent *event,
                     const std::function<void(QKeyEvent *)> &control) {
    // Kept apart from the handler's result so that DeliverKeyPress can tell a kept key from a
    // changed or dropped one.
    const QChar original = characterOf(event);
    const QChar key = RunKeyPress(handler, event);
    // Enter has done its work in the handler; the control has no use for it.
    if (handler && original == QChar(13)) {
        event->accept();
    } else if (original.isNull() || key == original) {
        control(event);
    } else if (key.isNull()) {
        event->accept();
    } else {
        // A changed character goes to the control as a new event with key code 0, the same
        // modifiers and the new text: a handler that turns 'a' into 'A' makes the field insert
        // 'A'.
        QKeyEvent replaced(event->type(), 0, event->modifiers(), QString(key));
        control(&replaced);
    }
}

TEdit::TEdit(const QString &name, QWidget *parent) : QLineEdit(parent) {
    setObjectName(name);
}

void TEdit::keyPressEvent(QKeyEvent *event) {
    const bool dropDown =
        event->key() == Qt::Key_F4 || (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier));
    // F4 or Alt+Down opens the lookup: the button is placed, shown and clicked so its click
    // handlers run, and the field never sees the key.
    if (m_lookup && dropDown) {
        event->accept();
        m_lookup->Place();
        m_lookup->show();
        m_lookup->click();
        return;
    }
    DeliverKeyPress(OnKeyPress, event, [this](QKeyEvent *e) { QLineEdit::keyPressEvent(e); });
}

void TEdit::focusInEvent(QFocusEvent *event) {
    QLineEdit::focusInEvent(event);
    if (OnEnter)
        Guarded(OnEnter);
}

void TEdit::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    if (OnExit)
        Guarded(OnExit);
}

TComboBox::TComboBox(const QString &name, QWidget *parent) : QComboBox(parent) {
    setObjectName(name);
    // Editable, with no insertion and no completer: typed text is never added as a new item and is
    // never completed from the list.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
}

void TComboBox::ShowName(const QString &text) {
    // An exact, case-sensitive match makes that row current; no match or empty text gives -1, no
    // row. setEditText comes second because making a row current replaces the edit text with the
    // item's text.
    setCurrentIndex(text.isEmpty() ? -1 : findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    setEditText(text);
}

void TComboBox::keyPressEvent(QKeyEvent *event) {
    // Down and Up move on from the name the box shows, typed or set, not
    // from the row picked last.
    if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && event->modifiers() == Qt::NoModifier &&
        (currentIndex() < 0 || itemText(currentIndex()) != currentText()))
        ShowName(currentText());
    DeliverKeyPress(OnKeyPress, event, [this](QKeyEvent *e) { QComboBox::keyPressEvent(e); });
}

TSpeedButton::TSpeedButton(const QString &name, const QString &caption, QWidget *parent)
    : QPushButton(caption, parent) {
    setObjectName(name);
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
    setAutoDefault(false);
}

void TSpeedButton::focusInEvent(QFocusEvent *event) {
    // Raised while it has the focus, flat again in focusOutEvent.
    setFlat(false);
    QPushButton::focusInEvent(event);
}

void TSpeedButton::focusOutEvent(QFocusEvent *event) {
    setFlat(true);
    QPushButton::focusOutEvent(event);
}

TLookupButton::TLookupButton(const QString &name, TEdit *field)
    : QPushButton(QStringLiteral(">>>"), field->parentWidget()), m_field(field) {
    setObjectName(name);
    setFocusPolicy(Qt::ClickFocus); // reached by the mouse, not by Tab
    setAutoDefault(false);
    // The field now opens this button on F4 or Alt+Down; it stays hidden until the field gains the
    // focus.
    field->SetLookup(this);
    hide();
}

void TLookupButton::Place() {
    const QRect f = m_field->geometry();
    const int w = 28;
    // A 28-pixel-wide button, flush with the field's right edge and as tall as the field. A field
    // at x 100 that is 200 wide has its right edge at 299, so the button spans x 272 to 299. raise
    // puts it above the field.
    setGeometry(f.right() - w + 1, f.top(), w, f.height());
    raise();
}

void TLookupButton::focusOutEvent(QFocusEvent *event) {
    QPushButton::focusOutEvent(event);
    // Hides once the focus has gone elsewhere, including back to the field; the field's focus-in
    // shows it again.
    hide();
}

void AttachLookupButton(TLookupButton *button) {
    TEdit *field = button->Field();
    field->OnEnter = [button] {
        button->Place();
        button->show();
    };
    field->OnExit = [button] {
        // When the focus moved to the button itself (a click), it stays visible; its own
        // focusOutEvent hides it later.
        if (QApplication::focusWidget() != button)
            button->hide();
    };
}
