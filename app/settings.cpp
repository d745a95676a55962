/*
 * Opens the INI file set through SetSettingsFile(), or, while that path is empty, the user's file
 * named after the application's organization and name.
 */
#include "app/settings.h"

#include <QCoreApplication>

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
    // Both names must be set on the application before the first call.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QCoreApplication::organizationName(), QCoreApplication::applicationName());
}

void SetSettingsFile(const QString& path) { OverrideFile() = path; }

} // namespace vox::app
