#pragma once

#include "printing/report/template.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QRadioButton;

// Paper and orientation for one print from the preview: the common sizes of
// continuous slip forms and of sheets, or any size typed in millimetres.
class TPageSetupForm : public QDialog {
    Q_OBJECT
public:
    TPageSetupForm(const Report::Template &layout, QWidget *parent = nullptr);

    // The template with the chosen paper and orientation.
    Report::Template Chosen() const;

    QComboBox *PaperList = nullptr;
    QDoubleSpinBox *WidthEdit = nullptr;
    QDoubleSpinBox *HeightEdit = nullptr;
    QRadioButton *Portrait = nullptr;
    QRadioButton *Landscape = nullptr;
    QLabel *DrawnLabel = nullptr;

private:
    void PaperChosen();
    void ShowDrawn();
    Report::Template m_layout;
    bool m_updating = false;
};
