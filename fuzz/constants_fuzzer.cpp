// Fuzzes the named-constant substitution and the split/join tools.
//
// Input: up to four lines "name=value" define constants, a line "--" ends them, and the rest is
// the text to substitute. Sizes are bounded because replace_constants may legitimately grow the
// text by the product of the value lengths (a later name can match inside an earlier value).
#include "basictools/Exception.h"
#include "basictools/stlutils/utils.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{

constexpr std::size_t kMaxConstants = 4;
constexpr std::size_t kMaxValueLength = 8;
constexpr std::size_t kMaxTextLength = 512;

bool StartsWithBracketsMismatch(const char* what)
{
    return std::string_view(what).rfind("Brackets mismatch in string: ", 0) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    stlutils::ConstantMap constants;
    for (;;)
    {
        const std::size_t lineEnd = input.find('\n');
        if (lineEnd == std::string_view::npos)
            break;
        const std::string_view line = input.substr(0, lineEnd);
        if (line == "--")
        {
            input.remove_prefix(lineEnd + 1);
            break;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || constants.size() >= kMaxConstants)
            break;
        const std::string_view value = line.substr(equals + 1);
        if (equals > 0 && value.size() <= kMaxValueLength)
            constants.emplace(std::string(line.substr(0, equals)), std::string(value));
        input.remove_prefix(lineEnd + 1);
    }
    if (input.size() > kMaxTextLength)
        return 0;
    const std::string_view text = input;

    std::string expanded;
    bool expandedOk = false;
    try
    {
        expanded = stlutils::expand_constants(text, constants);
        expandedOk = true;
    }
    catch (const Veltrix::CException&)
    {
    }

    try
    {
        const std::string known = stlutils::expand_known_constants(text, constants);
        // With every name known, both variants agree.
        if (expandedOk && known != expanded)
            std::abort();
        if (text.find("${") == std::string_view::npos && known != text)
            std::abort();
    }
    catch (const Veltrix::CException& e)
    {
        // Only an unclosed reference may throw here, and then the strict variant throws too.
        if (!StartsWithBracketsMismatch(e.what()) || expandedOk)
            std::abort();
    }

    (void)stlutils::replace_constants(text, constants);

    const std::vector<std::string> parts = stlutils::split(text, " \t,;", false);
    const std::vector<std::string_view> views = stlutils::split_view(text, " \t,;");
    if (parts.size() != views.size())
        std::abort();
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        if (parts[i].empty() || parts[i] != views[i])
            std::abort();
    }
    // In whole-text mode, joining the parts again gives the text (less one leading separator).
    const std::vector<std::string> pieces = stlutils::split(text, ";;", true);
    const std::string joined = stlutils::join(";;", pieces.begin(), pieces.end());
    const std::string_view expected = text.substr(0, 2) == ";;" ? text.substr(2) : text;
    if (joined != expected)
        std::abort();

    std::string copy(text);
    stlutils::replace_all(copy, "${", "$");
    return 0;
}
