#pragma once
// The choices the window offers before a volume file is read ("打开选项"):
// the 3D variable of a NetCDF file or the property of a GOCAD voxet when it
// holds several, and for SEG-Y the trace header bytes of the inline and
// crossline numbers, line numbers or CDP coordinates, and its textual header
// ("文字头"). The Qt dialog only binds widgets to this.
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/formats/volumedata.h"

namespace vox {

struct VolumeOpenChoices {
    enum class Kind { None, Variable, Property, Segy };
    Kind kind = Kind::None;
    std::vector<std::string> names; // variables or properties, in file order
    std::string textHeader;         // SEG-Y: the textual header, decoded

    // Whether the dialog is shown before reading: several variables or
    // properties to choose from, or a SEG-Y file (its bytes and coordinates).
    bool Ask() const { return kind == Kind::Segy || names.size() > 1; }
    // The label of the name list ("变量" / "属性").
    const char* NameLabel() const { return kind == Kind::Property ? "属性：" : "变量："; }
};

// What a file offers; Kind::None for a format without choices. A file its
// reader would refuse gives Kind::None too: the read then says why.
VolumeOpenChoices VolumeOpenChoicesOf(const std::string& path);

// The dialog's fields, checked into options: a byte position from 1 to 240
// that starts a trace header field, the two different. Returns the message
// for a bad entry ("" when the entries are usable).
std::string VolumeOpenOptions(const VolumeOpenChoices& choices, int nameIndex, int ilineByte, int xlineByte,
                              bool worldCoordinates, OpenOptions& options);

} // namespace vox
