#pragma once

#include "basictools/math/ArithmeticExpression.h"

#include <rapidxml/rapidxml.hpp>

#include <string>
#include <string_view>

// Helpers around rapidxml: reading a whole file, parsing it in place with readable errors, and
// reading boolean attributes written as numbers, words or numeric constant names.

// The bytes of the regular file at path; empty when it is not a regular file, cannot be opened
// or sized, or cannot be read completely (a short read is logged, category "description").
std::string ReadWholeFile(const std::string& path);

// Reads path into buffer and parses it in place into document with rapidxml's default flags.
// buffer must outlive document. Answers false when the file is missing, unreadable or empty;
// throws Veltrix::CException (through ThrowParseError) on a parse error.
bool ParseXmlFile(const std::string& path, rapidxml::xml_document<>& document, std::string& buffer);

// Throws Veltrix::CException: "Failed to parse file: " + path + "\nwith message: \"" + rapidxml's
// message + "\"\nat location: " + an excerpt of buffer from the error position (it stops before a
// zero byte or line feed, after the first ">", at the end, or at 100 characters).
[[noreturn]] void ThrowParseError(const rapidxml::parse_error& error, const std::string& buffer, const std::string& path);

// Exactly "0" and "false" are false, "1" and "true" are true; anything else throws
// Veltrix::CException naming the attribute, the node and the value.
bool ParseBool(std::string_view value, std::string_view nodeName, std::string_view attributeName);

// The boolean value of attribute (which may be null: that throws). A value that names a numeric
// constant stands for that constant rounded to the nearest integer, halves away from zero.
bool GetBoolAttribute(const rapidxml::xml_attribute<>* attribute, std::string_view nodeName,
                      const ArithmeticExpression::ConstantTable& constants);
