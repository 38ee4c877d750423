#pragma once

// A shop for the benchmarks: a program folder with the first-content
// database, some slips, the template, and the main window logged past.
#include "app/formmain.h"
#include "data/database.h"
#include "data/demodm.h"
#include "data/firstcontent.h"
#include "entry/entrytab.h"
#include "printing/slipprinter.h"
#include "shell/app.h"
#include "shell/messages.h"
#include "shell/settings.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <memory>
#include <unistd.h>

// A mark that bench/syncs-per-save finds in the system calls: the disk
// syncs between two marks are those of the measured work.
inline void BenchMark(const char *what) {
    ::access((QByteArray("/kelvaro-bench/") + what).constData(), F_OK);
}

struct Shop {
    QTemporaryDir dir;
    std::unique_ptr<TGlobal> settings;
    std::unique_ptr<TFormmain> form;
    std::unique_ptr<TDemoDM> dm;

    explicit Shop(int slips) {
        QDir(dir.path()).mkpath(QStringLiteral("report"));
        QFile::copy(QStringLiteral(KELVARO_SOURCE_DIR "/printing/report/st.rmf"), dir.filePath(QStringLiteral("report/st.rmf")));
        App::SetProgramFile(dir.filePath(QStringLiteral("kelvaro")));
        Msg::SetScripted(true);
        QString error;
        if (!FirstContent::Create(dir.filePath(QStringLiteral("qvnDemo.mdb")), &error))
            qFatal("%s", qPrintable(error));
        settings = std::make_unique<TGlobal>(dir.filePath(QStringLiteral("kelvaro.ini")));
        form = std::make_unique<TFormmain>(*settings);
        dm = std::make_unique<TDemoDM>();
        form->SetDataModule(dm.get());
        Database::Open(*dm);
        QSqlDatabase db = dm->democnn.Database();
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("insert into app_djb (djh, khxm, pyzjh, zje, drq) values (?, ?, ?, ?, ?)"));
        for (int i = 1; i <= slips; ++i) {
            q.addBindValue(QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')));
            q.addBindValue(QStringLiteral("客户%1").arg(i % 5000));
            q.addBindValue(QStringLiteral("kh%1").arg(i % 5000));
            q.addBindValue(100.0);
            q.addBindValue(QStringLiteral("2026-01-01 00:00:00"));
            q.exec();
        }
        db.commit();
        form->FormShow();
    }
    TEntryTab &tab() { return *form->TabSheet1; }

    // A customer and two product lines, as a counter slip usually is.
    void FillTypicalSlip() {
        TEntryTab &tab = this->tab();
        tab.SetText(1, QStringLiteral("张三"));
        tab.SetText(2, QStringLiteral("13900001111"));
        tab.SetText(3, QStringLiteral("北京市朝阳区建国路88号"));
        tab.SetText(7, QStringLiteral("海尔冰箱BCD-216"));
        tab.SetText(13, QStringLiteral("1999.5"));
        tab.SetText(19, QStringLiteral("2"));
        tab.SetText(8, QStringLiteral("格力空调KFR-35GW"));
        tab.SetText(14, QStringLiteral("3299"));
        tab.SetText(20, QStringLiteral("1"));
    }

    // The typical slip in the print buffer and the template loaded, as the
    // print paths have them: the buffer's row.
    Report::Row BufferTypicalSlip() {
        FillTypicalSlip();
        TSlipPrinter &printer = form->Printer();
        printer.FillBuffer();
        printer.rmkdst.LoadFromFile(printer.TemplatePathOrStop());
        return printer.BufferRow();
    }
    const Report::Template &Layout() { return form->Printer().rmkdst.Layout(); }
    QString ReportDir() const { return dir.filePath(QStringLiteral("report")); }
};
