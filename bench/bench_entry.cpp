// The entry tab at the speed of typing:
//   build/bench/bench_entry
// a digit typed into a price (amounts, total and capitals follow), a whole
// save with a million slips in the table, and a login. Wall time.
//   bench/syncs-per-save
// counts the disk syncs of each save (under strace).
#include "shop.h"

#include "app/formdl.h"
#include "data/demodm.h"
#include "data/firstcontent.h"
#include "entry/entrytab.h"
#include "shell/passwords.h"
#include "widgets/controls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <sodium.h>

namespace {

void key(QWidget *w, int code, const QString &text) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

void BM_TypeDigitIntoPrice(benchmark::State &state) {
    Shop shop(0);
    TEntryTab &tab = shop.tab();
    tab.SetText(13, QStringLiteral("12.5"));
    tab.SetText(19, QStringLiteral("3"));
    tab.SetText(20, QStringLiteral("2"));
    tab.SetText(14, QStringLiteral("7"));
    TEdit *price = tab.Edit(13);
    for (auto _ : state) {
        key(price, Qt::Key_5, QStringLiteral("5"));
        key(price, Qt::Key_Backspace, QString());
    }
    state.SetLabel("two edits per iteration");
}
BENCHMARK(BM_TypeDigitIntoPrice)->Unit(benchmark::kMicrosecond);

void BM_SaveWithAMillionSlips(benchmark::State &state) {
    Shop shop(1'000'000); // one run: the iteration count is fixed
    TEntryTab &tab = shop.tab();
    BenchMark("saves-begin");
    for (auto _ : state) {
        state.PauseTiming();
        tab.SetText(1, QStringLiteral("张三"));
        tab.SetText(2, QStringLiteral("13900001111"));
        tab.SetText(7, QStringLiteral("冰箱"));
        tab.SetText(13, QStringLiteral("1999"));
        tab.SetText(19, QStringLiteral("1"));
        state.ResumeTiming();
        tab.BitBtn5Click();
    }
    BenchMark("saves-end");
}
BENCHMARK(BM_SaveWithAMillionSlips)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

// From 确定 to logged in: the employee found, the password hash checked,
// the settings written.
void BM_Login(benchmark::State &state) {
    Shop shop(0);
    TFormdl login(*shop.settings);
    login.SetDataModule(shop.dm.get());
    login.FormShow();
    for (auto _ : state) {
        login.ComboBox1->setEditText(QStringLiteral("002"));
        login.Edit1->setText(QStringLiteral("1"));
        login.BitBtn1Click();
    }
}
BENCHMARK(BM_Login)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The login dialog filled at start with ten employees, none of whom still
// has the default password: every stored hash is checked for the hint.
// FormShow is what the operator waits for; the hint is settled beside it.
// Employees with passwords of their own (nobody has the default, so every
// stored password must be looked at), stored by this version or by an
// earlier one (Argon2id, 19 MiB, two passes), which takes a slow check each.
void employeesWithOwnPasswords(Shop &shop, int employees, bool earlier) {
    QSqlQuery q(shop.dm->democnn.Database());
    q.exec(QStringLiteral("delete from zgxxb"));
    q.prepare(QStringLiteral("insert into zgxxb (zgxm, py, bz, mm) values (?, ?, '销售员', ?)"));
    for (int i = 1; i <= employees; ++i) {
        const QByteArray password = QByteArrayLiteral("secret") + QByteArray::number(i);
        QString stored;
        if (earlier) {
            char out[crypto_pwhash_STRBYTES];
            if (crypto_pwhash_str(out, password.constData(), static_cast<unsigned long long>(password.size()), 2,
                                  19u * 1024u * 1024u) != 0)
                qFatal("out of memory for a hash");
            stored = QString::fromLatin1(out);
        } else {
            stored = Passwords::Hash(QString::fromLatin1(password), FirstContent::DefaultPassword());
        }
        q.addBindValue(QStringLiteral("员工%1").arg(i));
        q.addBindValue(QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')));
        q.addBindValue(stored);
        q.exec();
    }
}

// Arguments: employees, and 1 when an earlier version stored their passwords.
void loginCases(benchmark::internal::Benchmark *b) {
    b->Args({10, 0})
        ->Args({100, 0})
        ->Args({100, 1})
        ->ArgNames({"employees", "earlier"})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
}

void BM_LoginShow(benchmark::State &state) {
    Shop shop(0);
    employeesWithOwnPasswords(shop, static_cast<int>(state.range(0)), state.range(1) != 0);
    TFormdl login(*shop.settings);
    login.SetDataModule(shop.dm.get());
    for (auto _ : state) {
        login.FormShow();
        state.PauseTiming();
        while (login.HintPending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoginShow)->Apply(loginCases);

// Until the hint is settled: the slow checks beside the dialog.
void BM_LoginHintSettled(benchmark::State &state) {
    Shop shop(0);
    employeesWithOwnPasswords(shop, static_cast<int>(state.range(0)), state.range(1) != 0);
    TFormdl login(*shop.settings);
    login.SetDataModule(shop.dm.get());
    const int before = Passwords::SlowHashes();
    for (auto _ : state) {
        login.FormShow();
        while (login.HintPending())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.counters["slow_hashes_per_show"] =
        static_cast<double>(Passwords::SlowHashes() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LoginHintSettled)->Apply(loginCases);

} // namespace
