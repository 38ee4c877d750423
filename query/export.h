#pragma once

#include "query/xlsxwriter.h"
#include "query/xlswriter.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class TDBGrid;

// Writes what a grid shows — its visible columns, titled, and every record
// of its data set — to a spreadsheet file the user chooses: Excel 97–2003
// (.xls, at most 65,535 records) or Excel 2007+ (.xlsx, at most 1,048,575).
// The file is opened with the desktop's spreadsheet program afterwards.
void ExportGridToExcel(TDBGrid *grid);

namespace Export {

// Writes an .xlsx whole: made in a work folder of its own beside `file`,
// synced and renamed over it. `rows` returns false to give up: nothing is
// written and WriteXlsx returns false. Raises Exception, leaving `file` as
// it was.
bool WriteXlsx(const QString &file, const QStringList &titles, const QVector<ColumnKind> &kinds,
               const std::function<bool(XlsxWriter &)> &rows);

// How long an export runs before its progress window with 取消 appears (ms).
void SetProgressDelay(int ms);

} // namespace Export
