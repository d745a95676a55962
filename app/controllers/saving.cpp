/*
 * Saving picks a writer by the file name's extension: mesh files first, then a picture, scene,
 * VRML world or volume as the format registry says. Save As captures the view, asks for a name,
 * completes its extension and passes both to one dispatcher, whose result decides whether the path
 * is remembered. The point table has its own command and does not go through that dispatcher. When
 * the data come from a store, a note about what part of it was written is added to the message.
 */
#include "app/controllers/saving.h"

#include <utility>

#include <QFile>
#include <QFileInfo>

#include "app/controllers/pictureout.h"
#include "core/base/ui.h"
#include "core/objects/sceneobject.h"
#include "core/scene/meshexport.h"
#include "core/formats/pointtable.h"
#include "core/scene/scenefile.h"
#include "core/scene/vrml.h"
#include "core/formats/vtifile.h"
#include "core/service/open.h"
#include "core/service/shown.h"
#include "core/store/storedoc.h"

namespace vox::app {

namespace {

std::string fileSystemPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// "" or, after a space, what a written file holds of a store (a coarse level, a region).
QString StoreNote(const CVoxDoc& doc)
{
    const std::string note = ShownStoreNote(doc);
    return note.empty() ? QString() : QStringLiteral(" ") + QString::fromStdString(note);
}

} // namespace

bool SceneSaver::OnFileSaveAs()
{
    if (!c_.view.dataShown())
        return false;
    // The picture as it is now, before a dialog stands over it.
    CTexture picture;
    // A failed capture does not end the command: the picture is then passed as null, and only the
    // picture formats refuse to write without it.
    const bool captured = CaptureView(c_.surface, picture);
    const SaveChoice choice = c_.dialogs.chooseSaveFile(meshesToSave() ? kSaveFilterMeshes.c_str() : kSaveFilter);
    if (choice.path.isEmpty())
        return false;
    return SaveAs(choice.path, captured ? &picture : nullptr, choice.filterIndex);
}

bool SceneSaver::SaveAs(QString path, const CTexture* picture, int filterIndex)
{
    // A typed suffix wins over the chosen filter. Without one, an index of -1 or one past the end
    // of the list falls back to the first extension.
    if (QFileInfo(path).suffix().isEmpty()) {
        // The mesh types follow Save As's own, so an index into the longer list serves both.
        if (filterIndex < 0 || filterIndex >= int(kSaveExtensionsMeshes.size()))
            filterIndex = 0;
        path += QLatin1Char('.') + QString::fromStdString(kSaveExtensionsMeshes[std::size_t(filterIndex)]);
    }
    // Cleared before writing, so after a failed save savedPath() is empty and does not name an
    // earlier file.
    savedPath_.clear();
    if (!write(path, picture))
        return false;
    savedPath_ = path;
    return true;
}

bool SceneSaver::write(const QString& path, const CTexture* picture)
{
    const std::string file = fileSystemPath(path);
    WaitCursor wait;
    // Mesh extensions come from a dialog list of their own, so they are settled before the Save As
    // lookup.
    if (MeshFileTypeOf(file) != MeshFileType::None)
        return saveMeshes(file);
    const FormatEntry* format = FormatInDialog(Dialog::SaveAs, file);
    // A name the lookup does not know counts as Holds::Points, which has no case here and ends at
    // the message for unsupported types. This also means format is not null in the cases that use
    // it.
    switch (format ? format->holds : Holds::Points) {
    case Holds::Picture:
        if (!picture) {
            Ui::message("CTexture::Alloc : Insufisant memory");
            return false;
        }
        return WriteCapturedPicture(*picture, path);
    case Holds::Scene: {
        if (WriteSceneFile(file, c_.doc, c_.view) != SceneOk)
            return false;
        // What the scene file has no room for is said, not lost in silence.
        bool surfaces = false, paths = false;
        for (const SceneObject& o : *c_.doc.objects)
            surfaces = surfaces || o.type == kObjectTriSurface, paths = paths || !o.wellPath.empty();
        // The scene file is already written at this point, so the message is a notice and the
        // result stays true.
        if (surfaces || paths)
            Ui::message(std::string("场景已保存。") + (surfaces ? "三角网曲面不能保存在场景文件中，已略去；" : "") +
                        (paths ? "斜井保存为井口下的直井；" : "") + "请另外保留原文件。");
        return true;
    }
    case Holds::Mesh:
        if (WriteVrml(file, c_.doc, c_.view) != VrmlWritten)
            return false;
        if (!StoreNote(c_.doc).isEmpty())
            c_.statusMessage(QStringLiteral("VRML已写入：") + path + StoreNote(c_.doc));
        return true;
    case Holds::Volume: return saveVolume(path, *format);
    default: break;
    }
    // Nothing of this name's kind can be written: say so rather than write nothing silently.
    Ui::message("不支持的文件类型！");
    return false;
}

bool SceneSaver::saveVolume(const QString& path, const FormatEntry& format)
{
    if (!c_.doc.HasVolume() || c_.view.rawPointsShown()) {
        Ui::message(std::string("只有网格数据能保存为") + format.name + "（." + format.extensions.front() + "）。");
        return false;
    }
    // A format without a createVolume function becomes a failed Result, so it takes the same
    // message path as a writer that fails.
    const Result written = format.createVolume
                               ? format.createVolume(QFile::encodeName(path).toStdString(),
                                                     MemoryStore(c_.doc.grid.Header(), std::as_const(c_.doc.grid.values).data()),
                                                     &Ui::progress())
                               : Result::Fail(-5, "不支持的文件类型！");
    // Tested before the general failure so that stopping the export brings up no message box.
    if (written.cancelled())
        return false; // stopped by the user: the old file stays
    if (!written) {
        Ui::message(written.message);
        return false;
    }
    c_.statusMessage(QString::fromUtf8(format.name) + QStringLiteral("已写入：") + path + StoreNote(c_.doc));
    return true;
}

bool SceneSaver::meshesToSave() const
{
    if (c_.view.rawPointsShown())
        return false;
    // Isosurfaces count only in display mode 0, while the surface objects below count in any
    // display mode.
    if (c_.doc.display.displayMode == 0 && c_.doc.MeshCount() > 0 && c_.view.dataShown())
        return true;
    for (const SceneObject& o : *c_.doc.objects)
        if (o.type == kObjectSurface || o.type == kObjectTriSurface)
            return true;
    return false;
}

bool SceneSaver::saveMeshes(const std::string& path)
{
    // Asked again here because a mesh extension can be typed by hand even when the dialog did not
    // offer the mesh filters.
    if (!meshesToSave()) {
        Ui::message("只有等值面图和曲面能保存为网格文件（.ply、.obj、.stl、.ts）。");
        return false;
    }
    // The isosurfaces of every layer not hidden, then the surface objects, all in world units.
    std::vector<ExportMesh> meshes;
    if (c_.doc.display.displayMode == 0 && c_.doc.MeshCount() > 0) {
        const Result r = IsosurfaceMeshes(c_.doc, c_.view, -1, meshes);
        // Code -2 is let through, so the surface objects below can still be exported when the
        // isosurface step ends with it.
        if (!r && r.code != -2) {
            Ui::message(r.message);
            return false;
        }
    }
    // The number advances for a surface whose mesh turns out empty too, so names follow the
    // objects: if the second of three is empty, the file gets surface_1 and surface_3.
    int n = 0;
    for (const SceneObject& o : *c_.doc.objects)
        if (o.type == kObjectSurface || o.type == kObjectTriSurface) {
            ExportMesh m = ObjectMesh(o, "surface_" + std::to_string(++n));
            if (!m.sides.empty())
                meshes.push_back(std::move(m));
        }
    const Result r = WriteMeshFile(path, meshes);
    if (!r) {
        Ui::message(r.message);
        return false;
    }
    if (!StoreNote(c_.doc).isEmpty())
        c_.statusMessage(QStringLiteral("网格文件已写入：") + QString::fromStdString(path) + StoreNote(c_.doc));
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
    // Declared outside the block so that the wait cursor is gone before the message box opens.
    long long written = 0;
    {
        WaitCursor wait;
        written = WritePointTable(fileSystemPath(path), c_.doc.grid);
    }
    // A count of zero still reports success; a negative result skips the message.
    if (written >= 0) {
        const std::string note = ShownStoreNote(c_.doc);
        Ui::message(note.empty() ? std::string("数据保存成功！") : "数据保存成功！\n" + note);
    }
}

} // namespace vox::app
