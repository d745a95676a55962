/*
 * Turns a command's argument strings into options and positionals, and gives the commands common
 * checks and number parsing. ParseArgs records the first error in the Args it returns and prints
 * nothing; CheckArgs then prints help or the error and hands back an exit code, or nothing when
 * the command may go on. Commands must therefore pass through CheckArgs before they use
 * positionals or options. The list parsers only report success or failure and leave the message to
 * their caller.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cli/commands.h"

namespace vox::cli {

// Searches from the back, so the last repeat wins: --size 4 --size 8 gives 8. A flag that was
// given yields an empty string, which differs from nullopt for an absent one.
std::optional<std::string> Args::get(const std::string& name) const
{
    for (auto it = options.rbegin(); it != options.rend(); ++it)
        if (it->first == name)
            return it->second;
    return std::nullopt;
}

std::vector<std::string> Args::getAll(const std::string& name) const
{
    std::vector<std::string> out;
    for (const auto& [n, v] : options)
        if (n == name)
            out.push_back(v);
    return out;
}

Args ParseArgs(const std::vector<std::string>& args, const std::vector<std::string>& valued,
               const std::vector<std::string>& flags)
{
    Args a;
    auto in = [](const std::vector<std::string>& v, const std::string& s) {
        for (const auto& x : v)
            if (x == s)
                return true;
        return false;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& s = args[i];
        if (s == "--help" || s == "-h") {
            // Parsing goes on after this, and CheckArgs looks at help before the error, so "--help
            // --bad" still prints the help. In "--bad --help" parsing stops at the error and help
            // stays false.
            a.help = true;
        } else if (s.size() > 2 && s.compare(0, 2, "--") == 0) {
            std::string name = s.substr(2), value;
            // Splits at the first '=' only, so a value may hold further ones: "--a=b=c" gives name
            // "a" and value "b=c".
            const auto eq = name.find('=');
            const bool inlineValue = eq != std::string::npos;
            if (inlineValue) {
                value = name.substr(eq + 1);
                name.resize(eq);
            }
            if (in(flags, name)) {
                if (inlineValue) { a.error = "option --" + name + " takes no value"; return a; }
                a.options.emplace_back(name, "");
            } else if (in(valued, name)) {
                if (!inlineValue) {
                    if (i + 1 >= args.size()) { a.error = "option --" + name + " needs a value"; return a; }
                    // The next argument is taken whatever it looks like, even if it starts with
                    // dashes, and the increment keeps it from being parsed again. "--name=" passes
                    // with an empty value.
                    value = args[++i];
                }
                a.options.emplace_back(name, value);
            } else {
                a.error = "unknown option " + s;
                return a;
            }
        } else {
            // A lone "--" and anything with a single dash other than -h, such as "-5", also end up
            // here.
            a.positional.push_back(s);
        }
    }
    return a;
}

std::optional<int> CheckArgs(const Args& a, const char* usage, const char* help, std::size_t positionals,
                             const char* what)
{
    if (a.help) {
        std::printf("usage: voxmira-cli %s\n\n%s", usage, help);
        return kExitOk;
    }
    if (!a.error.empty())
        return UsageError(usage, a.error);
    if (a.positional.size() != positionals)
        return UsageError(usage, what);
    return std::nullopt;
}

int UsageError(const std::string& usage, const std::string& msg)
{
    std::fprintf(stderr, "voxmira-cli: %s\nusage: voxmira-cli %s\n", msg.c_str(), usage.c_str());
    return kExitUsage;
}

// Rejects an empty value as well as a missing option; value is written only on success.
std::optional<int> RequireOption(const Args& a, const char* name, const char* usage, std::string& value)
{
    const auto given = a.get(name);
    if (!given || given->empty())
        return UsageError(usage, std::string("--") + name + " is required");
    value = *given;
    return std::nullopt;
}

// Needs exactly n comma-separated numbers. On failure out may hold the parts read so far, so
// callers should use it only after true.
bool ParseNumberList(const std::string& text, std::size_t n, std::vector<double>& out)
{
    out.clear();
    std::size_t pos = 0;
    // The <= lets an empty last part be seen: for "1,2," pos reaches 4, the text's size, and the
    // empty part fails the list. An empty text fails the same way.
    while (pos <= text.size()) {
        const std::size_t comma = text.find(',', pos);
        const std::string part = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (part.empty())
            return false;
        char* end = nullptr;
        const double v = std::strtod(part.c_str(), &end);
        // The whole part must be consumed, so "3x" fails; strtod itself still accepts leading
        // blanks, "inf" and "nan".
        if (end == part.c_str() || *end != '\0')
            return false;
        out.push_back(v);
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return out.size() == n;
}

bool ParseIntList(const std::string& text, std::size_t n, std::vector<int>& out)
{
    std::vector<double> v;
    if (!ParseNumberList(text, n, v))
        return false;
    out.clear();
    for (double d : v) {
        // NaN fails the first test because it equals nothing, infinity fails the second. The range
        // is symmetric, so -2147483648 is refused too. Checking before the cast matters, as
        // converting an out-of-range double to int is undefined.
        if (d != std::trunc(d) || std::fabs(d) > 2147483647.0)
            return false;
        out.push_back(int(d));
    }
    return true;
}

} // namespace vox::cli
