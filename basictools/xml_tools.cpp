#include "basictools/xml_tools.h"

#include "basictools/Exception.h"
#include "basictools/Log.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>
#include <sstream>
#include <system_error>

namespace
{

constexpr std::size_t kMaxExcerptLength = 100;

// The decimal text of value rounded half away from zero to a 32-bit integer. A value with no
// 32-bit form (NaN, infinite, out of range) is written as it is, so it still fails ParseBool and
// the message shows what was given.
std::string RoundedDecimal(double value)
{
    const double rounded = std::round(value);
    if (rounded >= static_cast<double>(std::numeric_limits<std::int32_t>::min())
        && rounded <= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::to_string(static_cast<std::int32_t>(rounded));
    std::ostringstream text;
    text << std::fixed << std::setprecision(0) << rounded;
    return text.str();
}

} // namespace

std::string ReadWholeFile(const std::string& path)
{
    // Only regular files: a directory opens as a stream on Linux and reports a huge length, and a
    // FIFO or device would block or never end.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::string();

    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.is_open())
        return std::string();

    file.seekg(0, std::ios::end);
    const std::streamoff end = file.fail() ? -1 : static_cast<std::streamoff>(file.tellg());
    if (end < 0 || end > std::numeric_limits<std::int32_t>::max())
        return std::string();
    const std::int32_t length = static_cast<std::int32_t>(end);
    file.seekg(0, std::ios::beg);
    if (file.fail())
        return std::string();

    std::string text(static_cast<std::size_t>(length), '\0');
    file.read(text.data(), length);
    if (file.gcount() < length)
    {
        if (file.eof())
            VLOG("description", kLogError, "Unexpected end of file while reading: " << path);
        else
            VLOG("description", kLogError, "Error reading: " << path);
        // A zero-padded text must not reach the parser as if it were the file.
        return std::string();
    }
    return text;
}

bool ParseXmlFile(const std::string& path, rapidxml::xml_document<>& document, std::string& buffer)
{
    buffer = ReadWholeFile(path);
    if (buffer.empty())
        return false;
    try
    {
        document.parse<0>(buffer.data());
    }
    catch (const rapidxml::parse_error& error)
    {
        ThrowParseError(error, buffer, path);
    }
    return true;
}

void ThrowParseError(const rapidxml::parse_error& error, const std::string& buffer, const std::string& path)
{
    std::size_t position = buffer.size();
    const char* where = error.where<char>();
    if (where != nullptr && where >= buffer.data() && where <= buffer.data() + buffer.size())
        position = static_cast<std::size_t>(where - buffer.data());

    std::size_t end = position;
    while (end < buffer.size() && end - position < kMaxExcerptLength)
    {
        const char c = buffer[end];
        if (c == '\0' || c == '\n')
            break;
        ++end;
        if (c == '>')
            break;
    }
    const std::string excerpt = buffer.substr(position, end - position);
    VELTRIX_THROW("Failed to parse file: " + path + "\nwith message: \"" + error.what() + "\"\nat location: " + excerpt);
}

bool ParseBool(std::string_view value, std::string_view nodeName, std::string_view attributeName)
{
    if (value == "0" || value == "false")
        return false;
    if (value == "1" || value == "true")
        return true;
    VELTRIX_THROW("Invalid argument for attribute " + std::string(attributeName) + " in node " + std::string(nodeName)
                  + ": required one of 0, false, 1, true instead of : " + std::string(value));
}

bool GetBoolAttribute(const rapidxml::xml_attribute<>* attribute, std::string_view nodeName,
                      const ArithmeticExpression::ConstantTable& constants)
{
    if (attribute == nullptr)
        VELTRIX_THROW("Attribute empty for node " + std::string(nodeName));
    const std::string_view name(attribute->name(), attribute->name_size());
    const std::string_view value(attribute->value(), attribute->value_size());

    const auto constant = constants.find(value);
    if (constant != constants.end())
        return ParseBool(RoundedDecimal(constant->second), nodeName, name);
    return ParseBool(value, nodeName, name);
}
