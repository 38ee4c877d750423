#pragma once

class QDoubleSpinBox;

// What the designer's files share.
namespace DesignerParts {

// A box for a length in millimetres, between -max and max.
QDoubleSpinBox *mmBox(double max);

} // namespace DesignerParts
