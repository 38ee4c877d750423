/*
 * Tests the message layer: the text an error box shows, the Guarded wrapper that shows thrown
 * errors and lets an abort end silently, scripted answers to questions, and the answers given when
 * there is neither a screen nor a presenter. Scripted mode records each box for TakeShown instead
 * of showing it, and init and cleanup switch it on and off around every test.
 */
#include "shell/guard.h"
#include "shell/messages.h"

#include <QtTest>

class TestMessages : public QObject {
    Q_OBJECT
private slots:
    void init() { Msg::SetScripted(true); }
    void cleanup() { Msg::SetScripted(false); }
    void errorText_data();
    void errorText();
    void guardShowsErrorsAndSwallowsStops();
    void questionAnswers();
    void withoutAScreenTheCarefulAnswer_data();
    void withoutAScreenTheCarefulAnswer();
};

// A final point is added after a letter and also after the full-width exclamation mark, while text
// ending in a quote, a point or a closing parenthesis is left as it is, and empty text stays
// empty.
void TestMessages::errorText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter gets a point") << "Unable to write to /x/kelvaro.ini"
                                         << "Unable to write to /x/kelvaro.ini.";
    QTest::newRow("quote does not") << "no value 'abc'"
                                    << "no value 'abc'";
    QTest::newRow("point stays single") << "done."
                                        << "done.";
    QTest::newRow("closing parenthesis does not") << "failed (2)"
                                                  << "failed (2)";
    QTest::newRow("Chinese text gets a point") << QStringLiteral("没有数据！") << QStringLiteral("没有数据！.");
    QTest::newRow("empty stays empty") << ""
                                       << "";
}

void TestMessages::errorText() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(Msg::ErrorText(text), shown);
}

// Abort must leave the lambda at once, so after stays false and nothing is shown. A thrown
// EConvertError instead gives exactly one error box with the application title, its text passed
// through ErrorText, which adds the point.
void TestMessages::guardShowsErrorsAndSwallowsStops() {
    bool after = false;
    Guarded([&] {
        Abort();
        after = true;
    });
    QVERIFY(!after);
    QVERIFY(Msg::TakeShown().isEmpty());

    Guarded([] { throw EConvertError(QStringLiteral("'x' is not a valid integer value")); });
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].title, QStringLiteral("Kelvaro"));
    QCOMPARE(shown[0].text, QStringLiteral("'x' is not a valid integer value."));
    QCOMPARE(shown[0].icon, Msg::Icon::Error);
}

void TestMessages::questionAnswers() {
    // Ask is true only for a Yes answer. Both calls are recorded, and the first record shows the
    // question title, the question icon and the Yes/No buttons.
    Msg::QueueAnswer(Msg::Answer::No);
    QVERIFY(!Msg::Ask(QStringLiteral("确定作废吗？")));
    QVERIFY(Msg::Ask(QStringLiteral("确定作废吗？"))); // an empty queue answers Yes
    const QList<Msg::Shown> shown = Msg::TakeShown();
    QCOMPARE(shown[0].title, QStringLiteral("询问"));
    QCOMPARE(shown[0].icon, Msg::Icon::Question);
    QCOMPARE(shown[0].buttons, Msg::Buttons::YesNo);
}

// Each set of buttons maps to its most cautious answer: Ok when it is the only choice, No for
// Yes/No, and Cancel for Ok/Cancel.
void TestMessages::withoutAScreenTheCarefulAnswer_data() {
    QTest::addColumn<Msg::Buttons>("buttons");
    QTest::addColumn<Msg::Answer>("answer");
    QTest::newRow("OK") << Msg::Buttons::Ok << Msg::Answer::Ok;
    QTest::newRow("a question: no") << Msg::Buttons::YesNo << Msg::Answer::No;
    QTest::newRow("OK or cancel: cancel") << Msg::Buttons::OkCancel << Msg::Answer::Cancel;
}

// A tool on a terminal has nobody to answer: nothing is done on its behalf.
void TestMessages::withoutAScreenTheCarefulAnswer() {
    QFETCH(Msg::Buttons, buttons);
    QFETCH(Msg::Answer, answer);
    // Leaving scripted mode and removing the presenter sends Box down its no-screen path, which
    // logs the text as a Qt warning. ignoreMessage expects that warning so it does not count as a
    // failure.
    Msg::SetScripted(false);
    Msg::SetPresenter(nullptr);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("确定删除吗")));
    QCOMPARE(Msg::Box(QStringLiteral("询问"), QStringLiteral("确定删除吗？"), Msg::Icon::Question, buttons), answer);
}

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
