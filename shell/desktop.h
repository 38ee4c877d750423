#pragma once

#include <QString>
#include <functional>

// Files opened with the desktop's own programs (the spreadsheet program,
// the web browser).
namespace Desktop {

// Opens the file with the program the desktop has for its type; false when
// there is none, so the caller can say so instead of doing nothing.
bool Open(const QString &file);

// Test seam: what Open does.
void SetOpener(std::function<bool(const QString &file)> opener);

} // namespace Desktop
