// A Python extension module linked against the formats layer alone: reads
// a volume file into a NumPy array (nz, ny, nx) and its header.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstring>

#include "core/formats/registry.h"

namespace py = pybind11;

PYBIND11_MODULE(voxlinkcheck, m)
{
    m.def("read", [](const std::string& path, const std::string& array) {
        vox::OpenOptions options;
        options.var = array;
        vox::VolumeData data;
        const vox::Result r = vox::OpenVolumeFile(path, options, data);
        if (!r)
            throw std::runtime_error(r.message);
        const auto& h = data.header;
        py::array_t<float> values({py::ssize_t(h.nz), py::ssize_t(h.ny), py::ssize_t(h.nx)});
        std::memcpy(values.mutable_data(), data.values.data(), data.values.size() * sizeof(float));
        py::dict header;
        header["nx"] = h.nx, header["ny"] = h.ny, header["nz"] = h.nz;
        header["valueMin"] = h.valueMin, header["valueMax"] = h.valueMax;
        return py::make_tuple(header, values);
    }, py::arg("path"), py::arg("array") = "");
}
