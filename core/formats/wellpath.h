#pragma once
// Well paths: GOCAD well files (".wl": WREF, PATH or VRTX stations, and
// WELL_CURVE logs of REC lines), and plain deviation surveys (a table of
// measured depth, inclination and azimuth in degrees, with an optional
// "pos,x,y,z" head line as the text well log has) turned into a path by the
// minimum-curvature method.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/result.h"

namespace vox {

struct WellPathData {
    std::string name;
    bool hasHead = false;      // the file gave the head's position
    double headX = 0, headY = 0, headZ = 0; // x east, y north, z up (elevation)
    // Stations: measured depth, x, y, z (up), four numbers each, measured depth growing.
    std::vector<double> stations;
    // Logs along the well: a name and (measured depth, value) pairs.
    std::vector<std::pair<std::string, std::vector<double>>> curves;

    std::size_t StationCount() const { return stations.size() / 4; }
    // The position at a measured depth, linear between stations (the ends
    // held beyond them). False without stations.
    bool At(double md, double& x, double& y, double& z) const;
};

// Minimum curvature: stations of measured depth, inclination (0 down, in
// degrees) and azimuth (degrees from north towards east) from a head at
// (x0, y0, z0) into path stations (md, x, y, z up). A survey whose first
// depth lies below 0 starts with a vertical stretch from the head.
std::vector<double> MinimumCurvature(const std::vector<double>& md, const std::vector<double>& inclination,
                                     const std::vector<double>& azimuth, double x0, double y0, double z0);

Result ReadGocadWell(const std::string& path, WellPathData& well);
Result ParseGocadWell(std::string_view bytes, WellPathData& well);
Result ReadDeviationSurvey(const std::string& path, WellPathData& well);
Result ParseDeviationSurvey(std::string_view bytes, WellPathData& well);

// "GOCAD Well" at the start: 100; otherwise 0.
int IdentifyGocadWell(const unsigned char* head, std::size_t n, std::size_t size);
// A deviation survey: a header line naming MD, inclination and azimuth
// columns (MD/DEPTH, INC/INCL, AZI/AZIM): 70; otherwise 0.
int IdentifyDeviationSurvey(const unsigned char* head, std::size_t n, std::size_t size);

} // namespace vox
