#pragma once

class QApplication;

// The program's consistent look: one style and palette for every window,
// drawn in the Song face (Fonts::Song).
namespace Look {

// Maps "宋体" and "SimSun" to the installed Song-style face, sets the Fusion
// style and the palette, and puts Qt's own texts in Chinese. Call once,
// before any window exists.
void Apply(QApplication &app);

} // namespace Look
