#pragma once

#include <QFont>

namespace Fonts {

// The templates and forms name the Song face by its Windows names; this
// maps them to the closest face a Debian machine has. Done once, before
// anything is drawn: by the program's look, and by the renderer itself so
// a tool without windows draws the same page.
void SubstituteSong();

// The Song face at a pixel size.
QFont Song(int pixelSize, bool bold = false);

} // namespace Fonts
