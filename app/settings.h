#pragma once
// Where the window keeps what it remembers between runs (recent files, the
// last folder, the window's geometry): one QSettings store. The program's
// store is the user's "Voxmira/Voxmira.ini" under the configuration folder;
// tests put their own file in its place.
#include <QSettings>
#include <QString>
#include <cstdint>
#include <memory>

namespace vox::app {

// The store, opened anew on every call (cheap; QSettings shares one cache per file).
std::unique_ptr<QSettings> OpenSettings();

// From now on OpenSettings() uses this INI file ("" goes back to the program's store).
void SetSettingsFile(const QString& path);

// The memory the window's work on large volumes may use: "memory/budget" of
// the settings ("512M", "4G"), else half of the available memory.
std::uint64_t WindowMemoryBudget();
// What the window shows of a store at once: within that budget and at most
// DisplayBudget(), at kWindowBytesPerNode (values and classes) a node.
std::uint64_t WindowDisplayBudget();
inline constexpr double kWindowBytesPerNode = 5.0;

} // namespace vox::app
