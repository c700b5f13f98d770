/*
 * Checks the arithmetic expression evaluator against tables of expressions, one kind of table for
 * values and one for errors. Each value suite feeds the same parameterised test, which evaluates
 * the text with a shared constant table. Error cases compare the message, the echoed expression
 * and the caret column. Further tests call the parser through a cursor to see where it stops, or
 * check results that the tables do not fit.
 */
#include "basictools/math/ArithmeticExpression.h"

#include "basictools/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{

using Table = ArithmeticExpression::ConstantTable;

const Table& SampleConstants()
{
    // Several names hold characters that are otherwise operators, blanks or brackets, such as
    // "w^2", "a{x y}b" and "{". They show how far the parser reads a name before it looks for an
    // operator.
    static const Table constants{{"w", 100.0},     {"h", 40.0},     {"margin", 8.0}, {"zero", 0.0},
                                 {"${pad}", 3.0},  {"a{x y}b", 5.0}, {"w^2", 9.0},   {"nan", std::nan("")},
                                 {"x.y_z", 2.5},   {"{", 11.0}};
    return constants;
}

// ---------------------------------------------------------------------------------------------
// Values

struct ValueCase
{
    std::string expression;
    double expected;
};

class EvaluateTest : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(EvaluateTest, GivesTheValue)
{
    const ValueCase& c = GetParam();
    // The tolerance absorbs rounding. A NaN result fails here, since no comparison with NaN holds,
    // so NaN results need a test of their own.
    EXPECT_NEAR(ArithmeticExpression::Evaluate(c.expression, SampleConstants()), c.expected, 1e-12)
        << "expression: " << c.expression;
}

// Operators of equal rank group from the left, power included: 2^3^2 is (2^3)^2 = 64. A sign binds
// tighter than power, so -2^2 is (-2)^2 = 4. The backslash divides and rounds down, giving -4 for
// -7 and 2, while % keeps the sign of the left operand. M is the maximum and m the minimum, and
// both bind tighter than +: 1 + 3 M 5 is 1 + 5 = 6, not 5.
INSTANTIATE_TEST_SUITE_P(Arithmetic, EvaluateTest,
    ::testing::Values(
        ValueCase{"1 + 2 * 3", 7}, ValueCase{"(1 + 2) * 3", 9}, ValueCase{"7 - 2 - 1", 4},
        ValueCase{"8 / 4 / 2", 1}, ValueCase{"2^3^2", 64}, ValueCase{"2*3^2", 36}, ValueCase{"-2^2", 4},
        ValueCase{"7 \\ 2", 3}, ValueCase{"-7 \\ 2", -4}, ValueCase{"7 % 3", 1}, ValueCase{"-7 % 3", -1},
        ValueCase{"7.5 % 2", 1.5}, ValueCase{"3 M 5", 5}, ValueCase{"3 m 5", 3}, ValueCase{"5M3", 5},
        ValueCase{"1 + 3 M 5", 6}, ValueCase{"--3", 3}, ValueCase{"+-+3", -3}, ValueCase{"- (2 + 3)", -5},
        ValueCase{"((((1))))", 1}, ValueCase{"  42  ", 42}));

// Comparisons yield 1 or 0 and chain from the left: 3 > 2 > 1 becomes 1 > 1, which is 0. "and"
// binds tighter than "or", so 1 or 0 and 0 is 1; plain left-to-right grouping would give 0. Any
// nonzero number counts as true, and blanks inside an operator are skipped.
INSTANTIATE_TEST_SUITE_P(Logic, EvaluateTest,
    ::testing::Values(
        ValueCase{"1 < 2", 1}, ValueCase{"2 <= 2", 1}, ValueCase{"2 < = 2", 1}, ValueCase{"3 >= 4", 0},
        ValueCase{"1 < 2 < 3", 1}, ValueCase{"3 > 2 > 1", 0}, ValueCase{"1 and 0", 0}, ValueCase{"1 or 0", 1},
        ValueCase{"0 or 0", 0}, ValueCase{"2 && -1", 1}, ValueCase{"0 || 0.5", 1}, ValueCase{"1 | | 0", 1},
        ValueCase{"1 a n d 1", 1}, ValueCase{"!0", 1}, ValueCase{"!5", 0}, ValueCase{"!!5", 1},
        ValueCase{"1 == 1 and 2 != 3", 1}, ValueCase{"1 = = 1", 1}, ValueCase{"2 ! = 2", 0},
        ValueCase{"1 or 0 and 0", 1}, ValueCase{"1 + 1 == 2", 1}, ValueCase{"1 < 2 == 1", 1},
        // NaN is false, compares equal under "==" and fails every ordering.
        ValueCase{"nan == 1", 1}, ValueCase{"nan != 1", 0}, ValueCase{"nan < 1", 0}, ValueCase{"nan >= 1", 0},
        ValueCase{"!nan", 1}, ValueCase{"nan or 0", 0}));

// Blanks between digits are dropped, so "1 2" is the number 12 and not two operands. A lone point
// reads as 0, and a number ends at the first letter, which lets "1or 0" parse.
INSTANTIATE_TEST_SUITE_P(Numbers, EvaluateTest,
    ::testing::Values(
        ValueCase{"1 2", 12}, ValueCase{"1 . 5", 1.5}, ValueCase{".5", 0.5}, ValueCase{"2.", 2},
        ValueCase{".", 0}, ValueCase{"0.125", 0.125}, ValueCase{"007", 7}, ValueCase{"1 000 000", 1e6},
        ValueCase{"3.14159", 3.14159}, ValueCase{"1or 0", 1}));

// A name takes in the operator characters that belong to it: "w^2" is the constant 9, not 100
// squared. With w = 100 and h = 40, the nested case takes max(40, 60) = 60, then min(100, 60) =
// 60, then max(60, 50) = 60.
INSTANTIATE_TEST_SUITE_P(Constants, EvaluateTest,
    ::testing::Values(
        ValueCase{"w / 2 + 10", 60}, ValueCase{"(w - 2*margin) / 3", 28}, ValueCase{"w m h", 40},
        ValueCase{"(w m (h M 60)) M 50", 60}, ValueCase{"w^2", 9}, ValueCase{"${pad} * 2", 6},
        ValueCase{"a{x y}b + 1", 6}, ValueCase{"x.y_z*2", 5}, ValueCase{"-w", -100}, ValueCase{"!zero", 1},
        ValueCase{"{ + 1", 12}, ValueCase{"w>h", 1}));

TEST(Evaluate, DivisionByZeroGivesInfinityNotAnError)
{
    EXPECT_EQ(ArithmeticExpression::Evaluate("1 / 0", SampleConstants()), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(ArithmeticExpression::Evaluate("0 / 0", SampleConstants())));
}

TEST(Evaluate, BothOperandsOfLogicalOperatorsAreEvaluated)
{
    // The left operand already settles both results, so an evaluator that stopped early would
    // never look up the undefined name and would not throw.
    EXPECT_THROW(ArithmeticExpression::Evaluate("1 or undefined", SampleConstants()), Veltrix::CException);
    EXPECT_THROW(ArithmeticExpression::Evaluate("0 and undefined", SampleConstants()), Veltrix::CException);
}

TEST(ParseExpression, StopsAfterTheExpressionAndItsTrailingBlanks)
{
    const std::string text = "w / 4  ; rest";
    ArithmeticExpression::Cursor cursor(text);
    EXPECT_DOUBLE_EQ(ArithmeticExpression::ParseExpression(cursor, SampleConstants()), 25.0);
    // The blanks after the 4 are consumed as well, so a caller can go on directly at the
    // semicolon, index 7.
    EXPECT_EQ(cursor.position, text.find(';'));

    const std::string stops = "(1 + 2) 3)";
    ArithmeticExpression::Cursor second(stops);
    // A token that is no operator ends the expression; the cursor stays on it.
    EXPECT_DOUBLE_EQ(ArithmeticExpression::ParseExpression(second, SampleConstants()), 3.0);
    // Index 8 is the second 3, after the closing parenthesis and one blank. Evaluate, by contrast,
    // rejects such leftover text, as the "1 2)" error case shows.
    EXPECT_EQ(second.position, 8u);
}

// ---------------------------------------------------------------------------------------------
// Errors: the full message, caret column included

struct ErrorCase
{
    std::string expression;
    std::string message;
    // Number of blanks before the caret, which is the zero-based column in the expression.
    std::size_t caret;
};

class EvaluateErrorTest : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P(EvaluateErrorTest, ThrowsTheFormattedMessage)
{
    const ErrorCase& c = GetParam();
    // The expected text stops just before the line number, so edits to the evaluator's source do
    // not break these cases.
    const std::string expected = c.message + " in expression:\n" + c.expression + "\n" + std::string(c.caret, ' ')
                                 + "^\n(ArithmeticExpression.cpp:";
    try
    {
        ArithmeticExpression::Evaluate(c.expression, SampleConstants());
        FAIL() << "no exception for: " << c.expression;
    }
    catch (const Veltrix::CException& e)
    {
        const std::string what = e.what();
        EXPECT_EQ(what.substr(0, expected.size()), expected);
        // The location is the source file's base name and a line number.
        EXPECT_EQ(what.back(), ')');
        // std::stoi reads the digits that follow the colon and stops at the closing parenthesis.
        EXPECT_GT(std::stoi(what.substr(expected.size())), 0);
    }
}

// The caret marks where parsing stopped, except for an unknown constant, where it marks the start
// of the name. In "(1 + 2 3" the digits join into 23, so the missing parenthesis is noticed at the
// end, column 8. For a half-typed operator the message quotes the characters consumed, blanks
// included, and the caret stands on the character that failed to match: column 4 for "1 | 2".
INSTANTIATE_TEST_SUITE_P(Cases, EvaluateErrorTest,
    ::testing::Values(
        ErrorCase{"", "Unexpected end", 0}, ErrorCase{"1 +", "Unexpected end", 3},
        ErrorCase{"1 + ", "Unexpected end", 4}, ErrorCase{"-", "Unexpected end", 1},
        ErrorCase{"(1", "Mismatched parentheses", 2}, ErrorCase{"(1 + 2 3", "Mismatched parentheses", 8},
        ErrorCase{"((1) + 2", "Mismatched parentheses", 8}, ErrorCase{"(1]", "Mismatched parentheses", 2},
        ErrorCase{"1 + * 2", "Missing operand", 4}, ErrorCase{")", "Missing operand", 0},
        ErrorCase{"()", "Missing operand", 1}, ErrorCase{"2 * = 3", "Missing operand", 4},
        ErrorCase{"1 2)", "Unknown character or missing operator", 3},
        ErrorCase{"1e3", "Unknown character or missing operator", 1},
        ErrorCase{"w h", "Unknown character or missing operator", 2},
        ErrorCase{"1 ^ 2 ) + 3", "Unknown character or missing operator", 6},
        ErrorCase{"w / 2 + h2", "Unknown constant: h2", 8}, ErrorCase{"h_undefined", "Unknown constant: h_undefined", 0},
        ErrorCase{"w^3", "Unknown constant: w^3", 0}, ErrorCase{"1 + W", "Unknown constant: W", 4},
        ErrorCase{"1 | 2", "Unknown operator '| ', did you mean '||' ?", 4},
        ErrorCase{"1 = 2", "Unknown operator '= ', did you mean '==' ?", 4},
        ErrorCase{"1|", "Unknown operator '|', did you mean '||' ?", 2},
        ErrorCase{"1 &x", "Unknown operator '&', did you mean '&&' ?", 3},
        ErrorCase{"1 an 0", "Unknown operator 'an ', did you mean 'and' ?", 5},
        ErrorCase{"1 o", "Unknown operator 'o', did you mean 'or' ?", 3},
        ErrorCase{"1 !0", "Unknown operator '!', did you mean '!=' ?", 3},
        ErrorCase{"2 ! ", "Unknown operator '! ', did you mean '!=' ?", 4}));

TEST(FormatError, PutsTheCaretUnderTheCursor)
{
    ArithmeticExpression::Cursor cursor("abc + def");
    cursor.position = 6;
    // Position 6 is the "d" of "def", hence six blanks before the caret.
    EXPECT_EQ(ArithmeticExpression::FormatError(cursor, "Oops"), "Oops in expression:\nabc + def\n      ^\n");
}

TEST(Evaluate, UndefinedNameReportsItWithCaretUnderIt)
{
    try
    {
        ArithmeticExpression::Evaluate("w + h", Table{{"w", 1.0}});
        FAIL();
    }
    catch (const Veltrix::CException& e)
    {
        // Searching with rfind from position 0 can match only at the start, so this is a prefix
        // test that ignores the location after the message.
        EXPECT_EQ(std::string(e.what()).rfind("Unknown constant: h in expression:\nw + h\n    ^\n", 0), 0u) << e.what();
    }
}

} // namespace
