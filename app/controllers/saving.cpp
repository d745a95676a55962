#include "app/controllers/saving.h"

#include <QFile>
#include <QFileInfo>

#include "app/controllers/pictureout.h"
#include "core/base/ui.h"
#include "core/formats/filetypes.h"
#include "core/formats/pointtable.h"
#include "core/formats/scenefile.h"
#include "core/formats/vrml.h"
#include "core/formats/registry.h"
#include "core/formats/vtifile.h"

namespace vox::app {

namespace {

std::string fileSystemPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

} // namespace

bool SceneSaver::OnFileSaveAs()
{
    if (!c_.view.dataShown())
        return false;
    // The picture as it is now, before a dialog stands over it.
    CTexture picture;
    const bool captured = CaptureView(c_.surface, picture);
    const SaveChoice choice = c_.dialogs.chooseSaveFile(kSaveFilter);
    if (choice.path.isEmpty())
        return false;
    return SaveAs(choice.path, captured ? &picture : nullptr, choice.filterIndex);
}

bool SceneSaver::SaveAs(QString path, const CTexture* picture, int filterIndex)
{
    if (QFileInfo(path).suffix().isEmpty()) {
        if (filterIndex < 0 || filterIndex >= int(std::size(kSaveExtensions)))
            filterIndex = 0;
        path += QLatin1Char('.') + QLatin1String(kSaveExtensions[filterIndex]);
    }
    const std::string file = fileSystemPath(path);
    if (const FormatEntry* e = FormatForWriting(file, Holds::Volume);
        e && (std::string(e->id) == "segy" || std::string(e->id) == "netcdf" || std::string(e->id) == "voxet"))
        return saveFieldVolume(path);
    WaitCursor wait;
    switch (FileKindOf(file)) {
    case FileKind::Picture:
        if (!picture) {
            Ui::message("CTexture::Alloc : Insufisant memory");
            return false;
        }
        return WriteCapturedPicture(*picture, path);
    case FileKind::Scene: return WriteSceneFile(file, c_.doc, c_.view) == SceneOk;
    case FileKind::Vrml: return WriteVrml(file, c_.doc, c_.view) == VrmlWritten;
    case FileKind::VtkImage: return saveVtkImage(path);
    case FileKind::Grid:
    case FileKind::Points: break;
    }
    // Nothing of this name's kind can be written: say so rather than write nothing silently.
    Ui::message("不支持的文件类型！");
    return false;
}

bool SceneSaver::saveVtkImage(const QString& path)
{
    if (!c_.doc.HasVolume() || c_.view.rawPointsShown()) {
        Ui::message("只有网格数据能保存为VTK图像数据（.vti）。");
        return false;
    }
    if (WriteVtiFile(QFile::encodeName(path).toStdString(), c_.doc) != VtiOk) {
        Ui::message("写入VTI文件出错！");
        return false;
    }
    c_.statusMessage(QStringLiteral("VTK图像数据已写入：") + path);
    return true;
}

bool SceneSaver::saveFieldVolume(const QString& path)
{
    if (!c_.doc.HasVolume() || c_.view.rawPointsShown()) {
        Ui::message("只有网格数据能保存为三维数据体文件。");
        return false;
    }
    Result written;
    {
        WaitCursor wait;
        written = WriteVolumeFile(fileSystemPath(path), c_.doc.grid.Header(), c_.doc.grid.values.data(), &Ui::progress());
    }
    if (!written) {
        Ui::message(written.message);
        return false;
    }
    c_.statusMessage(QStringLiteral("数据体已写入：") + path);
    return true;
}

void SceneSaver::OnDataOutput()
{
    if (!c_.view.dataShown() || c_.view.rawPointsShown() || !c_.doc.HasVolume())
        return;
    const SaveChoice choice = c_.dialogs.chooseSaveFile(kTableFilter, QString(), QStringLiteral("数据输出到文件"));
    if (choice.path.isEmpty())
        return;
    QString path = choice.path;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".dat");
    long long written = 0;
    {
        WaitCursor wait;
        written = WritePointTable(fileSystemPath(path), c_.doc.grid);
    }
    if (written >= 0)
        Ui::message("数据保存成功！");
}

} // namespace vox::app
