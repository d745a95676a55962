/*
 * Finds out what a volume file lets the user choose before it is read, and later turns the
 * dialog's entries into read options. VolumeOpenChoicesOf lets the identified format's own reader
 * supply the names or header text. VolumeOpenOptions needs that same struct back, because
 * nameIndex counts into its names.
 */
#include "core/dialogs/volumeopen.h"

#include "core/formats/netcdffile.h"
#include "core/formats/registry.h"
#include "core/formats/segyfile.h"
#include "core/formats/voxetfile.h"

namespace vox {

VolumeOpenChoices VolumeOpenChoicesOf(const std::string& path)
{
    VolumeOpenChoices c;
    const FormatEntry* e = IdentifyFile(path);
    if (!e)
        return c;
    const std::string id = e->id;
    if (id == "netcdf") {
        if (NetcdfVolumeVariables(path, c.names))
            c.kind = VolumeOpenChoices::Kind::Variable;
    } else if (id == "voxet") {
        if (VoxetProperties(path, c.names))
            c.kind = VolumeOpenChoices::Kind::Property;
    } else if (id == "segy") {
        if (ReadSegyTextHeader(path, c.textHeader))
            c.kind = VolumeOpenChoices::Kind::Segy;
    }
    // Whatever a reader left in names before failing is dropped here; otherwise Ask() could be
    // true while kind is None.
    if (c.kind == VolumeOpenChoices::Kind::None)
        c.names.clear();
    return c;
}

std::string VolumeOpenOptions(const VolumeOpenChoices& choices, int nameIndex, int ilineByte, int xlineByte,
                              bool worldCoordinates, OpenOptions& options)
{
    // The checks fill a copy, so a rejected entry leaves the caller's options untouched.
    OpenOptions o = options;
    if (choices.kind == VolumeOpenChoices::Kind::Variable || choices.kind == VolumeOpenChoices::Kind::Property) {
        // The sign is tested before the cast, which would turn -1 into a huge index.
        if (nameIndex < 0 || std::size_t(nameIndex) >= choices.names.size())
            return std::string("请选择") + (choices.kind == VolumeOpenChoices::Kind::Property ? "属性" : "变量") + "。";
        o.var = choices.names[std::size_t(nameIndex)];
    }
    if (choices.kind == VolumeOpenChoices::Kind::Segy) {
        for (int byte : {ilineByte, xlineByte})
            if (!SegyTraceField(byte))
                return "道头字节位置" + std::to_string(byte) + "不是道头字段的起始字节。";
        if (ilineByte == xlineByte)
            return "主测线号和联络测线号的道头字节位置相同。";
        o.ilineByte = ilineByte;
        o.xlineByte = xlineByte;
        o.worldCoordinates = worldCoordinates;
    }
    options = o;
    return {};
}

} // namespace vox
