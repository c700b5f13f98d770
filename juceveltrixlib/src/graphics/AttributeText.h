#pragma once
// Small readers shared by the attributes that take either a number or letters
// ("text-justify", "rounded-corners", "border-style").

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace Veltrix::JuceVeltrixLib::AttributeText
{
// The C integer (automatic base: decimal, "0x" hexadecimal, leading 0 octal) at the start of
// text; empty when text does not begin with one.
inline std::optional<long> LeadingInteger(std::string_view text)
{
    const std::string copy(text); // XML values are not terminated
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(copy.c_str(), &end, 0);
    if (end == copy.c_str())
        return std::nullopt;
    return value;
}

// text between double-quote characters, for messages.
inline std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// ASCII lower case of one letter (the C locale's mapping).
inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
} // namespace Veltrix::JuceVeltrixLib::AttributeText
