#pragma once

// The database's layout version, under the modules that write it.
namespace Layout {

// The layout this version writes. Versions:
//   0  written before layouts carried a version; any of the earlier ones
//      (passwords as plain text or hashed; slip numbers that may repeat)
//   1  passwords hashed, slip numbers unique
constexpr int kVersion = 1;

} // namespace Layout
