#pragma once
// LAS well log files, versions 2.0 and 3.0 (ASCII): the ~Version, ~Well,
// ~Curve, ~Parameter and ~ASCII sections (LAS 3.0: ~Log_Definition,
// ~Log_Parameter and ~Log_Data as their names there), wrapped or not, the
// data delimited by spaces, commas or tabs as ~Version's DLM says. Each
// header line is "MNEM.UNIT  DATA : DESCRIPTION".
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/base/result.h"

namespace vox {

struct LasCurve {
    std::string mnemonic, unit, description;
};

struct LasLog {
    std::string version;   // "2.0", "3.0", as ~Version's VERS says
    bool wrapped = false;  // WRAP YES: a depth line, then the other values over lines
    std::string wellName;  // ~Well's WELL (UTF-8)
    double nullValue = -999.25;
    double start = 0, stop = 0, step = 0; // STRT, STOP, STEP as written (0 when absent)
    bool hasLocation = false;             // X and Y (or XCOORD/YCOORD, or a LOC of two numbers)
    double x = 0, y = 0;
    bool hasElevation = false;            // EKB, EDF, ELEV, EGL, KB: the elevation of the depth's datum
    double elevation = 0;
    std::vector<LasCurve> curves;         // the first one is the depth (index) curve
    std::vector<std::pair<std::string, std::string>> parameters; // ~Parameter: mnemonic -> value
    std::vector<double> data;             // curves.size() numbers per row; NULL and text as NaN
    std::size_t rows = 0;

    double At(std::size_t row, std::size_t curve) const { return data[row * curves.size() + curve]; }
    // The index of a curve by mnemonic (any case), or -1.
    int CurveIndex(const std::string& mnemonic) const;
};

// Reads a LAS 2.0 or 3.0 file. A file that is not LAS, lacks its ~Curve or
// data section, or whose data do not fit its curve count is refused with the
// program's message; `log` is then left as it was.
Result ReadLasFile(const std::string& path, LasLog& log);
// The same on bytes in memory.
Result ParseLas(std::string_view bytes, LasLog& log);

// How sure the first bytes make a LAS file: 0 or 90.
int IdentifyLas(const unsigned char* head, std::size_t n, std::size_t size);

} // namespace vox
