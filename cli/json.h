#pragma once
// A small JSON writer for the batch tool's reports.
#include <cmath>
#include <cstdio>
#include <string>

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

} // namespace vox::cli
