#include "query/export.h"

#include "data/datasource.h"
#include "data/query.h"
#include "shell/atomicfile.h"
#include "shell/desktop.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "widgets/dbgrid.h"
#include "widgets/filedialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>

namespace Export {
namespace {

// The hourglass for as long as the export runs.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

int progressDelay = 500;

// The progress of a long export, with 取消. It appears only when the
// export has run a while; until then the hourglass says enough.
class Progress {
public:
    Progress(QWidget *parent, int rows)
        : m_dialog(QStringLiteral("正在导出 %1 行…").arg(rows), QStringLiteral("取消"), 0, std::max(rows, 1), parent) {
        m_dialog.setWindowTitle(QStringLiteral("导出Excel"));
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(progressDelay);
        m_dialog.setAutoReset(false);
        m_dialog.setValue(0);
    }
    // False once the operator has asked to stop. Once the window is up it
    // is brought up to date (and 取消 heard) a few dozen times a second,
    // not every few hundred rows, so the export keeps the writer's speed.
    bool Step(int row) {
        if (row % 256 != 0)
            return true;
        // Until the window has been seen up (its events handled once), every time.
        const bool up = m_dialog.isVisible();
        if (!up || !m_seenUp || m_since.elapsed() >= 40) {
            m_dialog.setValue(row);
            m_since.start();
            m_seenUp = up;
        }
        return !m_dialog.wasCanceled();
    }

private:
    QProgressDialog m_dialog;
    QElapsedTimer m_since;
    bool m_seenUp = false;
};

} // namespace

void SetProgressDelay(int ms) {
    progressDelay = ms;
}

} // namespace Export

void ExportGridToExcel(TDBGrid *grid) {
    TDataSource *source = grid->DataSource();
    if (!source)
        return;
    TQuery &q = source->DataSet();
    const QString xlsFilter = QStringLiteral("Excel文件(*.xls)");
    const QString xlsxFilter = QStringLiteral("Excel 2007+ (*.xlsx)");
    QString filter;
    const QString chosen =
        FileDialogs::GetSaveFileName(grid->window(), QString(), xlsFilter + QStringLiteral(";;") + xlsxFilter, &filter);
    if (chosen.isEmpty())
        return;
    // A typed extension counts in any letter case; without one, the chosen
    // filter's is added.
    QString file = chosen;
    bool xlsx = filter == xlsxFilter;
    if (chosen.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        xlsx = true;
    else if (chosen.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        xlsx = false;
    else
        file += xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".xls");
    // Only the older format has the limit, so the question comes once the format is known.
    const int records = q.RecordCount();
    if (!xlsx && records > XlsWriter::kMaxRows - 1 &&
        !Msg::Ask(QStringLiteral("需要导出的数据过大，Excel最大只能容纳65536行,是否还要继续？")))
        return;
    // The name that will be written, so no other workbook is replaced unasked,
    // and a read-only one not at all.
    if (AtomicFile::IsWriteProtected(file)) {
        Msg::ShowMessage(QStringLiteral("导出失败，文件没有保存：%1\n%2")
                             .arg(QDir::toNativeSeparators(file), AtomicFile::WriteProtectedText(file)));
        return;
    }
    if (QFileInfo::exists(file) && !Msg::Ask(QStringLiteral("该文件已经存在，要覆盖吗？")))
        return;

    QStringList titles;
    QVector<int> fields;
    for (int c = 0; c < source->columnCount(); ++c) {
        if (grid->isColumnHidden(c))
            continue;
        titles << source->headerData(c, Qt::Horizontal).toString();
        fields << source->FieldOfColumn(c);
    }
    Export::Written written;
    try {
        const Export::WaitCursor wait;
        Export::Progress progress(grid->window(), std::min(records, Export::Room(xlsx)));
        written = Export::WriteList(q, fields, titles, file, xlsx, [&progress](int row) { return progress.Step(row); });
    } catch (const Exception &e) {
        Msg::ShowMessage(
            QStringLiteral("导出失败，文件没有保存：%1\n%2").arg(QDir::toNativeSeparators(file), e.Message()));
        return;
    }
    if (!written.whole)
        return; // stopped by the operator: no file, and nothing to say
    // What was written, and what the format could not hold.
    QStringList said;
    if (written.rows < records) {
        said << QStringLiteral("已导出 %1 行到：%2").arg(written.rows).arg(QDir::toNativeSeparators(file))
             << QStringLiteral("另有 %1 行没有导出：%2最多只能容纳 %3 行（含标题行）。")
                    .arg(records - written.rows)
                    .arg(xlsx ? QStringLiteral("Excel 2007+ 文件（.xlsx）")
                              : QStringLiteral("Excel 97–2003 文件（.xls）"))
                    .arg(xlsx ? Export::XlsxWriter::kMaxRows : XlsWriter::kMaxRows);
        if (!xlsx)
            said << QStringLiteral("要导出全部，请在保存时选择“Excel 2007+ (*.xlsx)”。");
    }
    if (!Desktop::Open(file)) {
        if (said.isEmpty())
            said << QStringLiteral("已导出 %1 行到：%2").arg(written.rows).arg(QDir::toNativeSeparators(file));
        said << QStringLiteral("没有找到能打开它的电子表格程序。");
    }
    if (!said.isEmpty())
        Msg::ShowMessage(said.join(QLatin1Char('\n')));
}
