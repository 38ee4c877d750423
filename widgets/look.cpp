#include "widgets/look.h"

#include "shell/fonts.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QStyleFactory>
#include <QToolButton>
#include <QTranslator>

namespace Look {
namespace {

// Enter on a button that has the focus presses it, in every window, as it
// does on the desktop the operators come from (Qt presses only with Space,
// outside dialogs). Radio buttons and check boxes keep Enter for the forms'
// own Enter chains.
class EnterPressesButtons : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        QAbstractButton *button = qobject_cast<QPushButton *>(watched);
        if (!button)
            button = qobject_cast<QToolButton *>(watched);
        if (!button || !button->isEnabled() || !button->hasFocus())
            return false;
        button->click();
        return true;
    }
};

// A field shows its selection only while it has the focus, as on the
// desktop the operators come from: a field left behind when a message or
// another window comes up does not look as if it were still being typed
// in. The selection comes back with the focus when the window does.
class SelectionOnlyWithFocus : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::FocusOut && event->type() != QEvent::FocusIn)
            return false;
        auto *edit = qobject_cast<QLineEdit *>(watched);
        if (!edit)
            if (auto *combo = qobject_cast<QComboBox *>(watched))
                edit = combo->lineEdit(); // the box forwards its focus to its field
        if (!edit)
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (event->type() == QEvent::FocusOut) {
            // The edit menu and completer lists act on the selection.
            if (reason == Qt::PopupFocusReason || !edit->hasSelectedText())
                return false;
            const int start = edit->selectionStart();
            const int length = static_cast<int>(edit->selectedText().size());
            const bool backwards = edit->cursorPosition() == start;
            edit->setProperty(
                kHidden, QVariantList{edit->text(), backwards ? start + length : start, backwards ? -length : length});
            edit->deselect();
            return false;
        }
        const QVariantList hidden = edit->property(kHidden).toList();
        if (hidden.size() != 3)
            return false;
        edit->setProperty(kHidden, QVariant());
        // Only coming back as it was left; Tab selects everything anyway, and
        // a click or the program places the cursor itself.
        if ((reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) &&
            edit->text() == hidden[0].toString())
            edit->setSelection(hidden[1].toInt(), hidden[2].toInt());
        return false;
    }

private:
    static constexpr const char *kHidden = "kelvaroHiddenSelection";
};

} // namespace

void Apply(QApplication &app) {
    Fonts::SubstituteSong();

    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xEC, 0xEF, 0xF4));
    p.setColor(QPalette::WindowText, QColor(0x1B, 0x1F, 0x24));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xF4, 0xF6, 0xF9));
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Button, QColor(0xE1, 0xE6, 0xEE));
    p.setColor(QPalette::ButtonText, QColor(0x1B, 0x1F, 0x24));
    p.setColor(QPalette::Highlight, QColor(0x2F, 0x6F, 0xB5));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    app.setPalette(p);
    app.setFont(Fonts::Song(12));

    // Every text of Qt's own dialogs and menus in Chinese too: the buttons
    // of the message boxes, the file, print and page dialogs, the edit menu
    // of the fields; and dates, weekdays and numbers the way China writes them.
    static EnterPressesButtons enter;
    app.installEventFilter(&enter);
    static SelectionOnlyWithFocus selection;
    app.installEventFilter(&selection);

    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    static QTranslator qt;
    if (qt.isEmpty() && qt.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                                QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qt);
}

} // namespace Look
