/*
 * Binds one loaded template and its file path to the preview, the print dialog and the designer,
 * passing the file's folder as the base for a relative background scan.
 */
#include "printing/report/report.h"

#include "printing/report/designer.h"
#include "printing/report/preview.h"
#include "printing/report/printdialog.h"
#include "widgets/modal.h"

#include <QFileInfo>

void TReport::LoadFromFile(const QString &path) {
    // Load runs first, so when it throws, the held template and path stay as they were.
    m_template = Report::Load(path);
    m_path = path;
}

QString TReport::BaseDir() const {
    return QFileInfo(m_path).absolutePath();
}

void TReport::ShowReport(const Report::Row &row, QWidget *parent) {
    TPreviewForm preview({m_template, row, BaseDir()}, parent);
    Modal::Exec(preview);
}

bool TReport::PrintReport(const Report::Row &row, QWidget *parent) {
    return Report::PrintWithDialog(m_template, row, BaseDir(), parent);
}

void TReport::DesignReport(const Report::Row &row, const QStringList &fields, QWidget *parent) {
    TDesignerForm designer(m_template, m_path, row, fields, parent);
    Modal::Exec(designer);
}
