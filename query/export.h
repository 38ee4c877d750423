#pragma once

#include "query/workbook.h"

class TDBGrid;

// Writes what a grid shows — its visible columns, titled, and every record
// of its data set — to a spreadsheet file the user chooses: Excel 97–2003
// (.xls, at most 65,535 records) or Excel 2007+ (.xlsx, at most 1,048,575).
// The file is opened with the desktop's spreadsheet program afterwards.
void ExportGridToExcel(TDBGrid *grid);

namespace Export {

// How long an export runs before its progress window with 取消 appears (ms).
void SetProgressDelay(int ms);

} // namespace Export
