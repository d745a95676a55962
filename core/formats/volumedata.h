#pragma once
// A volume as a reader hands it over: its header and one float per node,
// node (i, j, k) at i + nx * (j + ny * k), a node without a value as
// kBlankValue. No document, no display: the open service puts it in place.
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/progress.h"
#include "core/model/gridheader.h"

namespace vox {

struct VolumeData {
    GridHeader header;
    std::vector<float> values;
    // Text the file carries about itself, shown on request (a SEG-Y textual
    // header, a NetCDF variable's attributes, ...); may be empty.
    std::string description;
    // What the reader settled otherwise than asked, for the user to read once
    // the volume is open (world coordinates refused, ...); empty normally.
    std::string notice;
};

// What the user chose for a file with several possibilities. Every field has
// the default a plain open uses.
struct OpenOptions {
    std::string var;        // NetCDF variable, GOCAD property, `.vti` point array ("" = the only/first one)
    int ilineByte = 189;    // SEG-Y trace header byte of the inline number
    int xlineByte = 193;    // SEG-Y trace header byte of the crossline number
    bool worldCoordinates = false; // SEG-Y: CDP X/Y instead of line numbers where the survey allows
    ProgressReporter* progress = nullptr; // nullptr: no progress, no cancel
    bool cancellable = false;              // the reader polls progress->Cancelled()
};

} // namespace vox
