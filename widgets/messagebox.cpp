/*
 * Turns Msg's boxes into Qt message boxes shown over the active window. Icons and button sets are
 * mapped onto QMessageBox, the box runs modally, and the pressed button is mapped back to a Msg
 * answer. Install hands show to Msg as its presenter, so every Msg box then comes through here.
 */
#include "widgets/messagebox.h"

#include "shell/messages.h"

#include <QApplication>
#include <QMessageBox>

namespace MessageBoxes {
namespace {

using Msg::Answer;
using Msg::Buttons;
using Msg::Icon;

QMessageBox::Icon toQt(Icon icon) {
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Error:
        return QMessageBox::Critical;
    case Icon::Question:
        return QMessageBox::Question;
    // Icon::None, and any value no case lists, falls through to NoIcon.
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

Answer show(const QString &title, const QString &text, Icon icon, Buttons buttons) {
    QMessageBox box(toQt(icon), title, text, QMessageBox::NoButton, QApplication::activeWindow());
    // Yes/No and Ok/Cancel boxes default to the affirmative button, so Enter confirms; a lone Ok
    // needs no default.
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    // Any result that is not one of the four buttons, such as an Escape, maps to the set's
    // negative answer; an Ok-only box still answers Ok.
    default:
        // Escape on a Yes/No box means no.
        return buttons == Buttons::YesNo ? Answer::No : buttons == Buttons::OkCancel ? Answer::Cancel : Answer::Ok;
    }
}

} // namespace

void Install() {
    Msg::SetPresenter(show);
}

} // namespace MessageBoxes
