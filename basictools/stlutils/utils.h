#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Text functions over standard strings: replace all, split, join and the substitution of named
// constants that the UI library applies to attribute values of its XML files.
namespace stlutils
{

// Name-to-text table of named constants, ordered by byte-wise name comparison. The transparent
// comparator lets a text view look a name up without building a string.
using ConstantMap = std::map<std::string, std::string, std::less<>>;

// Replaces every occurrence of pattern in text, left to right; the search resumes right after the
// inserted replacement, so inserted text is never searched again. Answers whether anything was
// replaced. An empty pattern matches nothing.
bool replace_all(std::string& text, std::string_view pattern, std::string_view replacement);
std::string replace_all_copy(std::string text, std::string_view pattern, std::string_view replacement);

// wholeText false: separators is a set of characters and the parts are the maximal runs of other
// characters (no empty parts). wholeText true: separators is one separator text; one leading
// separator is skipped, empty parts are kept, and an empty text gives one empty part.
std::vector<std::string> split(std::string_view text, std::string_view separators, bool wholeText = false);
// The character mode of split, as views into text.
std::vector<std::string_view> split_view(std::string_view text, std::string_view separators);

// Joins the texts of [first, end) with separator between them. Throws std::invalid_argument when
// end comes before first (detected for random-access iterators).
template <class Iterator>
std::string join(const std::string& separator, Iterator first, Iterator end)
{
    if (first == end)
        return std::string();
    using Category = typename std::iterator_traits<Iterator>::iterator_category;
    std::size_t count = 0;
    std::size_t length = 0;
    if constexpr (std::is_base_of_v<std::random_access_iterator_tag, Category>)
    {
        if (end - first < 0)
            throw std::invalid_argument("stlutils::join : end must be reachable from begin");
    }
    for (Iterator it = first; it != end; ++it)
    {
        length += std::string_view(*it).size();
        ++count;
    }
    std::string result;
    result.reserve(length + separator.size() * (count - 1));
    result.append(std::string_view(*first));
    for (Iterator it = std::next(first); it != end; ++it)
    {
        result.append(separator);
        result.append(std::string_view(*it));
    }
    return result;
}

// Bare-name substitution: a text that is a whole name gives its value; otherwise every name is
// replaced as a plain substring (in ascending name order, so "a" is replaced inside "image" and
// before "ax" can match), and a result that is then a whole name gives that name's value.
std::string replace_constants(std::string_view text, const ConstantMap& constants);

// Expands every "${name}" reference, inner references of nested ones ("${a${b}}") first. Values
// inserted are never scanned again. Throws Veltrix::CException for an unclosed reference
// ("Brackets mismatch in string: " + text) and for a missing name
// ("In string \"" + text + "\", constant not found: " + name).
std::string expand_constants(std::string_view text, const ConstantMap& constants);

// As expand_constants, but a reference to a missing name stays as written; only an unclosed
// reference throws.
std::string expand_known_constants(std::string_view text, const ConstantMap& constants);

} // namespace stlutils
