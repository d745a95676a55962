/*
 * Opens the settings store and works out the window's memory budgets from it. A path given to
 * SetSettingsFile redirects every later open, so the budgets are then read from that file too.
 */
#include "app/settings.h"

#include <QCoreApplication>

#include <algorithm>

#include "core/store/budget.h"
#include "core/store/storedoc.h"

namespace vox::app {

namespace {
QString& OverrideFile()
{
    static QString file;
    return file;
}
} // namespace

std::unique_ptr<QSettings> OpenSettings()
{
    if (!OverrideFile().isEmpty())
        return std::make_unique<QSettings>(OverrideFile(), QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QCoreApplication::organizationName(), QCoreApplication::applicationName());
}

void SetSettingsFile(const QString& path) { OverrideFile() = path; }

std::uint64_t WindowMemoryBudget()
{
    std::uint64_t bytes = 0;
    const QString text = OpenSettings()->value(QStringLiteral("memory/budget")).toString().trimmed();
    // An absent or blank entry, or text that ParseMemorySize rejects, gives MemoryBudget()
    // instead.
    return !text.isEmpty() && ParseMemorySize(text.toStdString(), bytes) ? bytes : MemoryBudget();
}

std::uint64_t WindowDisplayBudget() { return std::min(WindowMemoryBudget(), DisplayBudget()); }

} // namespace vox::app
