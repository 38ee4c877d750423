/*
 * Routes every message box through Box, which, while scripted, records the box and answers it from
 * a queue. Otherwise Box hands it to the installed presenter, or else writes a warning.
 * ShowMessage, Ask and ShowError are fixed forms of Box. All this state lives in one
 * function-local static shared by every call.
 */
#include "shell/messages.h"

#include "shell/app.h"

#include <QQueue>

namespace Msg {
namespace {

struct Script {
    bool on = false;
    QQueue<Answer> answers;
    QList<Shown> shown;
    Presenter presenter;
};

Script &script() {
    static Script s;
    return s;
}

Answer defaultAnswer(Buttons buttons) {
    return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
}

} // namespace

Answer Box(const QString &title, const QString &text, Icon icon, Buttons buttons) {
    Script &s = script();
    if (s.on) {
        s.shown.append({title, text, icon, buttons});
        // With the queue empty, a scripted box takes Yes for Yes/No and Ok for any other,
        // OK/Cancel included.
        return s.answers.isEmpty() ? defaultAnswer(buttons) : s.answers.dequeue();
    }
    if (s.presenter)
        return s.presenter(title, text, icon, buttons);
    qWarning("%s: %s", qPrintable(title), qPrintable(text));
    // With no presenter, the box takes the careful answer: No for Yes/No, Cancel for OK/Cancel,
    // else Ok.
    return buttons == Buttons::YesNo ? Answer::No : buttons == Buttons::OkCancel ? Answer::Cancel : Answer::Ok;
}

void ShowMessage(const QString &text) {
    Box(App::Title(), text, Icon::None, Buttons::Ok);
}

bool Ask(const QString &text) {
    return Box(QStringLiteral("询问"), text, Icon::Question, Buttons::YesNo) == Answer::Yes;
}

QString ErrorText(const QString &text) {
    // "!" sorts before "." and letters and Chinese characters after it, so "保存失败" gains a "."
    // while "Done!" and "Done." stay as they are.
    if (!text.isEmpty() && text.back() > QLatin1Char('.'))
        return text + QLatin1Char('.');
    return text;
}

void ShowError(const QString &text) {
    Box(App::Title(), ErrorText(text), Icon::Error, Buttons::Ok);
}

void SetPresenter(Presenter presenter) {
    script().presenter = std::move(presenter);
}

void SetScripted(bool on) {
    script().on = on;
    // Turning scripting on or off clears both the queued answers and the record.
    script().answers.clear();
    script().shown.clear();
}

bool Scripted() {
    return script().on;
}

void QueueAnswer(Answer answer) {
    script().answers.enqueue(answer);
}

QList<Shown> TakeShown() {
    QList<Shown> out;
    // The swap hands over the record and leaves it empty for the next boxes.
    out.swap(script().shown);
    return out;
}

} // namespace Msg
