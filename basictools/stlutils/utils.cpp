/*
 * Cuts strings into parts and substitutes named constants in them, all through free functions that
 * keep no state between calls. Substitution comes in two forms: replace_constants swaps bare names
 * wherever they occur, while the expand functions touch only references written as "${name}". Both
 * expand functions run the same stack-based scan and differ only in how they treat a name the map
 * lacks. Splitting likewise has two forms, one cutting at single characters and dropping empty
 * parts, the other cutting at a whole separator text and keeping them.
 */
#include "basictools/stlutils/utils.h"

#include "basictools/Exception.h"

namespace stlutils
{

// Matches are taken left to right without overlap: "aaa" with "aa" replaced by "b" becomes "ba".
// Returns whether anything matched, even if the replacement equals the pattern.
bool replace_all(std::string& text, std::string_view pattern, std::string_view replacement)
{
    // An empty pattern would match everywhere and, with an empty replacement, never advance.
    if (pattern.empty())
        return false;
    bool replaced = false;
    std::size_t pos = text.find(pattern);
    while (pos != std::string::npos)
    {
        text.replace(pos, pattern.size(), replacement);
        replaced = true;
        // Resuming after the inserted text keeps a replacement that contains the pattern, such as
        // "a" to "aa", from looping forever.
        pos = text.find(pattern, pos + replacement.size());
    }
    return replaced;
}

std::string replace_all_copy(std::string text, std::string_view pattern, std::string_view replacement)
{
    replace_all(text, pattern, replacement);
    return text;
}

namespace
{

// Runs of separators count as one, so ",a,,b," cut at "," gives "a" and "b"; a text of separators
// alone gives no parts.
template <class Part>
std::vector<Part> SplitOnCharacters(std::string_view text, std::string_view separators)
{
    std::vector<Part> parts;
    std::size_t pos = text.find_first_not_of(separators);
    while (pos != std::string_view::npos)
    {
        const std::size_t end = text.find_first_of(separators, pos);
        const std::size_t length = (end == std::string_view::npos ? text.size() : end) - pos;
        parts.emplace_back(text.substr(pos, length));
        if (end == std::string_view::npos)
            break;
        pos = text.find_first_not_of(separators, end);
    }
    return parts;
}

// Only one leading separator is dropped; later ones delimit empty parts, so ",a,,b," cut at ","
// gives "a", "", "b", "". An empty text gives one empty part.
std::vector<std::string> SplitOnText(std::string_view text, std::string_view separator)
{
    if (separator.empty())
        return {std::string(text)};
    std::vector<std::string> parts;
    std::size_t pos = 0;
    if (text.substr(0, separator.size()) == separator)
        pos = separator.size();
    for (;;)
    {
        const std::size_t next = text.find(separator, pos);
        if (next == std::string_view::npos)
        {
            parts.emplace_back(text.substr(pos));
            return parts;
        }
        parts.emplace_back(text.substr(pos, next - pos));
        pos = next + separator.size();
    }
}

std::size_t FindReferenceStart(std::string_view text, std::size_t from)
{
    return text.find("${", from);
}

// The first closing brace or reference start at or after from; npos when there is none.
std::size_t FindCloseOrReference(const std::string& text, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i)
    {
        if (text[i] == '}')
            return i;
        if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '{')
            return i;
    }
    return std::string::npos;
}

// Expands every reference of text in place. Nested references are kept on an explicit stack of
// their start positions, so hostile nesting depth costs memory, not call stack. After a value is
// inserted, scanning resumes right after it: the value is never rescanned, and an empty inner
// value cannot make the scan skip the closing brace of its outer reference.
std::string ExpandReferences(std::string_view original, const ConstantMap& constants, bool keepUnknown)
{
    std::size_t start = FindReferenceStart(original, 0);
    if (start == std::string::npos)
        return std::string(original);

    std::string work;
    work.reserve(original.size() * 2);
    work.assign(original);

    std::vector<std::size_t> openReferences;
    while (start != std::string::npos)
    {
        openReferences.assign(1, start);
        std::size_t pos = start + 2;
        while (!openReferences.empty())
        {
            const std::size_t found = FindCloseOrReference(work, pos);
            // An unclosed reference throws even when unknown names are kept.
            if (found == std::string::npos)
                VELTRIX_THROW("Brackets mismatch in string: " + std::string(original));
            if (work[found] == '$')
            {
                openReferences.push_back(found);
                pos = found + 2;
                continue;
            }
            const std::size_t refStart = openReferences.back();
            openReferences.pop_back();
            // This view points into work, so it must not be used after the replace below.
            const std::string_view name(work.data() + refStart + 2, found - refStart - 2);
            const auto entry = constants.find(name);
            if (entry == constants.end())
            {
                if (!keepUnknown)
                    VELTRIX_THROW("In string \"" + std::string(original) + "\", constant not found: " + std::string(name));
                // The unknown reference stays as written and becomes part of any enclosing name:
                // with x unknown, "${a${x}}" next looks up "a${x}".
                pos = found + 1;
                continue;
            }
            // With n=1 and a1=z, "${a${n}}" first becomes "${a1}" with pos 4, on the outer brace,
            // and then "z".
            work.replace(refStart, found + 1 - refStart, entry->second);
            pos = refStart + entry->second.size();
        }
        start = FindReferenceStart(work, pos);
    }
    return work;
}

} // namespace

std::vector<std::string> split(std::string_view text, std::string_view separators, bool wholeText)
{
    if (wholeText)
        return SplitOnText(text, separators);
    return SplitOnCharacters<std::string>(text, separators);
}

// The parts point into the caller's text, which must outlive them.
std::vector<std::string_view> split_view(std::string_view text, std::string_view separators)
{
    return SplitOnCharacters<std::string_view>(text, separators);
}

// A text that is itself a name yields its value untouched. Otherwise names match as plain
// substrings, even inside longer words, and a value inserted early can be altered by a name
// visited later.
std::string replace_constants(std::string_view text, const ConstantMap& constants)
{
    const auto whole = constants.find(text);
    if (whole != constants.end())
        return whole->second;

    std::string work(text);
    bool replaced = false;
    // The call stands left of ||, so a previous success cannot short-circuit it away.
    for (const auto& [name, value] : constants)
        replaced = replace_all(work, name, value) || replaced;

    if (replaced)
    {
        // Substitution may have built a name already passed in the loop: "xA" with A=1 becomes
        // "x1", which is looked up once more here.
        const auto result = constants.find(work);
        if (result != constants.end())
            return result->second;
    }
    return work;
}

std::string expand_constants(std::string_view text, const ConstantMap& constants)
{
    return ExpandReferences(text, constants, false);
}

std::string expand_known_constants(std::string_view text, const ConstantMap& constants)
{
    return ExpandReferences(text, constants, true);
}

} // namespace stlutils
