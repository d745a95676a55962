#pragma once
// A small JSON writer for the batch tool's reports.
#include <cmath>
#include <cstdio>
#include <string>

#include "core/model/gridheader.h"

namespace vox::cli {

class Json {
public:
    Json& beginObject() { sep(); out_ += '{'; first_ = true; return *this; }
    Json& endObject() { out_ += '}'; first_ = false; return *this; }
    Json& beginArray() { sep(); out_ += '['; first_ = true; return *this; }
    Json& endArray() { out_ += ']'; first_ = false; return *this; }
    Json& key(const std::string& k) { sep(); str(k); out_ += ':'; first_ = true; return *this; }
    Json& value(long long v) { sep(); out_ += std::to_string(v); return *this; }
    Json& value(int v) { return value(static_cast<long long>(v)); }
    // Doubles are written with 17 significant digits, so that a float32 or
    // float64 written here reads back to exactly the same number.
    Json& value(double v)
    {
        sep();
        if (!std::isfinite(v)) { out_ += "null"; return *this; }
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        out_ += buf;
        return *this;
    }
    Json& null() { sep(); out_ += "null"; return *this; }
    Json& boolean(bool b) { sep(); out_ += b ? "true" : "false"; return *this; }
    Json& value(const std::string& s) { sep(); str(s); return *this; }
    const std::string& text() const { return out_; }

private:
    void sep()
    {
        if (!first_ && !out_.empty() && out_.back() != ':')
            out_ += ',';
        first_ = false;
    }
    void str(const std::string& s)
    {
        out_ += '"';
        for (unsigned char c : s) {
            if (c == '"' || c == '\\') { out_ += '\\'; out_ += char(c); }
            else if (c < 0x20) { char b[8]; std::snprintf(b, sizeof b, "\\u%04x", c); out_ += b; }
            else out_ += char(c);
        }
        out_ += '"';
    }
    std::string out_;
    bool first_ = true;
};

// The fields of a grid header, in the order the batch tool always prints them.
inline Json& HeaderFields(Json& j, const GridHeader& h)
{
    j.key("nx").value(h.nx).key("ny").value(h.ny).key("nz").value(h.nz);
    j.key("xMin").value(h.xMin).key("xMax").value(h.xMax);
    j.key("yMin").value(h.yMin).key("yMax").value(h.yMax);
    j.key("zMin").value(h.zMin).key("zMax").value(h.zMax);
    j.key("valueMin").value(h.valueMin).key("valueMax").value(h.valueMax);
    return j;
}

} // namespace vox::cli
