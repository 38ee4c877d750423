#pragma once

// The message boxes on screen: Msg's boxes shown as Qt's message boxes
// over the active window, with the program's buttons and defaults.
namespace MessageBoxes {

// Makes them Msg's presenter; the program and the test suites call it once.
void Install();

} // namespace MessageBoxes
