// kelvaro-paper PRINTER WIDTHxHEIGHT: adds a paper size (mm) to a CUPS
// printer whose driver knows only named sheets, so that the slip's form
// can be printed on it. Changing a printer needs the rights of a printer
// administrator: run it with sudo.
#include "printing/ppdpaper.h"
#include "shell/atomicfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cups/cups.h>
#include <cups/ppd.h>

#include <cstdio>

namespace {

// Prints the message after the tool's name on standard error and returns 1, so each failure in
// main can end with "return fail(…)" as the exit status.
int fail(const QString &text) {
    fprintf(stderr, "kelvaro-paper：%s\n", qPrintable(text));
    return 1;
}

// The printer's description as the print system holds it.
QByteArray fetchPpd(const QString &printer, QString &why) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // cupsGetPPD asks the print system for the printer's description and gives the name of a
    // temporary copy of it, or null when it cannot.
    const char *file = cupsGetPPD(printer.toLocal8Bit().constData());
#pragma GCC diagnostic pop
    if (!file) {
        why = QStringLiteral("取不到打印机“%1”的驱动描述：%2")
                  .arg(printer, QString::fromLocal8Bit(cupsLastErrorString()));
        return {};
    }
    QFile f(QString::fromLocal8Bit(file));
    QByteArray text;
    if (f.open(QIODevice::ReadOnly))
        text = f.readAll();
    // The copy exists only for this call, so it is removed whether or not it could be read; an
    // unreadable or empty copy leaves the text empty and sets the reason.
    f.remove();
    if (text.isEmpty())
        why = QStringLiteral("打印机“%1”的驱动描述是空的。").arg(printer);
    return text;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Two decimal numbers joined by x, X or ×: "241x140" captures 241 and 140, "241.5X140"
    // captures 241.5 and 140; units, spaces and signs make no match.
    static const QRegularExpression size(QStringLiteral("^([0-9]+(?:\\.[0-9]+)?)[xX×]([0-9]+(?:\\.[0-9]+)?)$"));
    // With any number of arguments other than two, the empty match has no match, so the usage text
    // is printed and the exit status is 2.
    const QRegularExpressionMatch m = args.size() == 2 ? size.match(args[1]) : QRegularExpressionMatch();
    if (!m.hasMatch()) {
        fprintf(stderr, "用法：kelvaro-paper 打印机 宽x高\n"
                        "给只认得固定纸张的打印机驱动加上一种纸张，宽和高以毫米计，例如：\n"
                        "    sudo kelvaro-paper counter 241x140\n");
        return 2;
    }
    const QString printer = args[0];
    const QSizeF mm(m.captured(1).toDouble(), m.captured(2).toDouble());
    // Each side must lie between 10 and 2000 mm: "5x140" is refused before the print system is
    // asked.
    if (mm.width() < 10 || mm.height() < 10 || mm.width() > 2000 || mm.height() > 2000)
        return fail(QStringLiteral("纸张大小不对：%1").arg(args[1]));

    QString why;
    const QByteArray ppd = fetchPpd(printer, why);
    if (ppd.isEmpty())
        return fail(why);
    // The paper is added to the description in memory. When the size is already there, nothing is
    // written to the printer and the tool exits 0.
    const PpdPaper::Result added = PpdPaper::AddPaper(ppd, mm);
    if (!added.error.isEmpty())
        return fail(added.error);
    const QString paper = QStringLiteral("%1 × %2 毫米").arg(mm.width()).arg(mm.height());
    if (added.alreadyThere) {
        printf("打印机“%s”已经有 %s的纸张。\n", qPrintable(printer), qPrintable(paper));
        return 0;
    }
    // The new description goes into a temporary folder, which is removed when the folder object is
    // destroyed, after lpadmin has read the file.
    QTemporaryDir work;
    const QString file = work.filePath(QStringLiteral("printer.ppd"));
    QFile out(file);
    // A failed open, a short write or a failed flush all count as not written.
    if (!out.open(QIODevice::WriteOnly) || out.write(added.ppd) != added.ppd.size() || !out.flush())
        return fail(AtomicFile::CannotWriteText(file));
    out.close();
    QProcess lpadmin;
    lpadmin.setProcessChannelMode(QProcess::MergedChannels);
    // lpadmin -p PRINTER -P FILE gives the printer this file as its description. Its two output
    // channels are merged, so everything it says ends up in one error text.
    lpadmin.start(QStringLiteral("lpadmin"), {QStringLiteral("-p"), printer, QStringLiteral("-P"), file});
    // Not finishing within 60 seconds, crashing or a nonzero exit code each count as failure.
    if (!lpadmin.waitForFinished(60000) || lpadmin.exitStatus() != QProcess::NormalExit || lpadmin.exitCode() != 0) {
        QString said = QString::fromLocal8Bit(lpadmin.readAll()).trimmed();
        // A program that never started has said nothing, so the message names what is missing
        // instead.
        if (lpadmin.error() == QProcess::FailedToStart)
            said = QStringLiteral("找不到 lpadmin（在 cups-client 软件包里）");
        return fail(
            QStringLiteral("打印机“%1”没有改成：%2\n改打印机要有管理员的权限，请用 sudo 运行。").arg(printer, said));
    }
    printf("打印机“%s”现在有 %s的纸张了（名字 %s）。\n", qPrintable(printer), qPrintable(paper),
           PpdPaper::NameFor(mm).constData());
    return 0;
}
