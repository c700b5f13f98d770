#pragma once

#include <tsl/robin_map.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Evaluator of the numeric expressions written in UI XML attributes (sizes, positions, margins,
// gradient stops), by recursive descent over the caller's text.
//
// Grammar, lowest precedence first; every binary operator is left-associative:
//   or:             "||" "or"
//   and:            "&&" "and"
//   equality:       "==" "!="            (NaN compares equal)
//   relational:     "<" "<=" ">" ">="     (1 < 2 < 3 is (1 < 2) < 3)
//   additive:       "+" "-"
//   multiplicative: "*" "/" "%" (fmod) "\" (floor of the quotient) "^" (pow) "M" (max) "m" (min)
//   unary:          "!" "+" "-" "(" expression ")" number constant-name
// Things XML authors must know: "^" binds like "*" (2^3^2 is 64, -2^2 is 4); blanks (spaces only)
// are skipped even inside numbers and operators ("1 2" is 12, "< =" is "<="); numbers have no
// sign and no exponent; "^" does not end a name, so "w^2" is one constant name; a "{...}" part
// belongs to a name. Truth values are 1 and 0; an operand is true when it is < 0 or > 0.
//
// Parsing copies no text and allocates only to build an error message. Every error throws
// Veltrix::CException with FormatError's text (the message, the expression and a caret under the
// place of the error).
class ArithmeticExpression
{
public:
    // Hashes a constant name given as any text type, so that a text view finds a std::string key.
    struct NameHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
    };

    // The named constants of an evaluation, looked up by exact name.
    using ConstantTable = tsl::robin_map<std::string, double, NameHash, std::equal_to<>>;

    // The text being parsed and the position of the next character to read.
    struct Cursor
    {
        std::string_view text;
        std::size_t length = 0;
        std::size_t position = 0;

        explicit Cursor(std::string_view expression) : text(expression), length(expression.size()) {}
    };

    // Evaluates the whole expression; text left over after it is an error.
    static double Evaluate(std::string_view expression, const ConstantTable& constants);

    // Parses one expression at the lowest precedence level from the cursor and leaves the cursor
    // after it (and after trailing blanks); the text need not end there.
    static double ParseExpression(Cursor& cursor, const ConstantTable& constants);

    // message + " in expression:\n" + expression + "\n" + <position blanks> + "^\n".
    static std::string FormatError(const Cursor& cursor, std::string_view message);

private:
    static double ParseAnd(Cursor& cursor, const ConstantTable& constants);
    static double ParseEquality(Cursor& cursor, const ConstantTable& constants);
    static double ParseRelational(Cursor& cursor, const ConstantTable& constants);
    static double ParseAdditive(Cursor& cursor, const ConstantTable& constants);
    static double ParseMultiplicative(Cursor& cursor, const ConstantTable& constants);
    static double ParseUnary(Cursor& cursor, const ConstantTable& constants);
    static double ParseNumber(Cursor& cursor);
    static double ParseConstant(Cursor& cursor, const ConstantTable& constants);

    // Reads the characters of a two- or three-character operator whose first character is at the
    // cursor; throws the unknown-operator error on a mismatch.
    static void ExpectOperator(Cursor& cursor, std::string_view op);

    [[noreturn]] static void Fail(const Cursor& cursor, std::string_view message, int line);
};
