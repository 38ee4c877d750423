#pragma once

#include "printing/report/printer.h"

class QWidget;

namespace Report {

// The print dialog first (one copy, collation off, a page range); false when
// the operator cancels it, and then nothing is printed. With no printer
// installed the dialog offers printing to a PDF file.
bool PrintWithDialog(const Template &t, const Row &row, const QString &baseDir, QWidget *parent,
                     PrintKind kind = PrintKind::Slip);

} // namespace Report
