// ArithmeticExpression::Evaluate on typical UI attribute expressions, against muparser parsing
// and evaluating the same expressions in the same run. Both sides parse on every evaluation, as
// the UI readers do for each attribute; muparser's evaluation of an already parsed expression is
// shown as a second reference. The ratios are printed after the table (below 1: we are faster).
#include "basictools/Exception.h"
#include "basictools/math/ArithmeticExpression.h"

#include "bench/support/RunReporter.h"

#include <benchmark/benchmark.h>
#include <muParser.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{

struct Case
{
    const char* name;
    const char* ours;     // our syntax: "M" and "m" are the max and min operators
    const char* muparser; // the same expression in muparser's syntax
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases{
        {"third_of_width", "(w - 2*margin) / 3", "(w - 2*margin) / 3"},
        {"nested_min_max", "((w - 2*margin) m (h M 200)) M (pad * 4 m 50)",
         "max(min(w - 2*margin, max(h, 200)), min(pad * 4, 50))"},
        {"five_constants", "w / 2 - margin * scale + pad - h / 4", "w / 2 - margin * scale + pad - h / 4"},
    };
    return cases;
}

// The five named constants of a typical component: width, height, margin, padding, UI scale.
struct Values
{
    double w = 640.0;
    double h = 120.0;
    double margin = 8.0;
    double pad = 6.0;
    double scale = 1.5;
};

Values g_values;

const ArithmeticExpression::ConstantTable& OurConstants()
{
    static const ArithmeticExpression::ConstantTable table{{"w", g_values.w},
                                                           {"h", g_values.h},
                                                           {"margin", g_values.margin},
                                                           {"pad", g_values.pad},
                                                           {"scale", g_values.scale}};
    return table;
}

void DefineMuparserVariables(mu::Parser& parser)
{
    parser.DefineVar("w", &g_values.w);
    parser.DefineVar("h", &g_values.h);
    parser.DefineVar("margin", &g_values.margin);
    parser.DefineVar("pad", &g_values.pad);
    parser.DefineVar("scale", &g_values.scale);
}

void OursEvaluate(benchmark::State& state, const Case* c)
{
    const ArithmeticExpression::ConstantTable& table = OurConstants();
    for (auto _ : state)
        benchmark::DoNotOptimize(ArithmeticExpression::Evaluate(c->ours, table));
}

void MuparserParseAndEvaluate(benchmark::State& state, const Case* c)
{
    mu::Parser parser;
    DefineMuparserVariables(parser);
    const std::string expression = c->muparser;
    for (auto _ : state)
    {
        parser.SetExpr(expression); // drops the previous byte code: the next Eval parses again
        benchmark::DoNotOptimize(parser.Eval());
    }
}

void MuparserEvaluateOnly(benchmark::State& state, const Case* c)
{
    mu::Parser parser;
    DefineMuparserVariables(parser);
    parser.SetExpr(c->muparser);
    parser.Eval();
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.Eval());
}

// Both evaluators must agree before their speeds are compared.
bool CheckSameValues()
{
    bool same = true;
    for (const Case& c : Cases())
    {
        mu::Parser parser;
        DefineMuparserVariables(parser);
        parser.SetExpr(c.muparser);
        const double reference = parser.Eval();
        const double ours = ArithmeticExpression::Evaluate(c.ours, OurConstants());
        if (std::fabs(reference - ours) > 1e-9 * std::fabs(reference) + 1e-12)
        {
            std::fprintf(stderr, "%s: ours %.17g, muparser %.17g\n", c.name, ours, reference);
            same = false;
        }
    }
    return same;
}

} // namespace

int main(int argc, char** argv)
{
    if (!CheckSameValues())
        return 1;

    for (const Case& c : Cases())
    {
        benchmark::RegisterBenchmark((std::string("Evaluate/") + c.name).c_str(), OursEvaluate, &c)
            ->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark((std::string("muparser_parse_eval/") + c.name).c_str(), MuparserParseAndEvaluate, &c)
            ->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark((std::string("muparser_eval_only/") + c.name).c_str(), MuparserEvaluateOnly, &c)
            ->Unit(benchmark::kNanosecond);
    }

    benchsupport::RunReporter reporter;
    if (!benchsupport::RunBenchmarks(argc, argv, reporter))
        return 1;

    std::printf("\nratio Evaluate / muparser (same run; below 1 means Evaluate is faster)\n");
    std::printf("%-16s %12s %12s %12s %14s %14s\n", "expression", "Evaluate ns", "mu parse ns", "mu eval ns",
                "vs parse+eval", "vs eval only");
    for (const Case& c : Cases())
    {
        const double ours = reporter.Time(std::string("Evaluate/") + c.name);
        const double parse = reporter.Time(std::string("muparser_parse_eval/") + c.name);
        const double eval = reporter.Time(std::string("muparser_eval_only/") + c.name);
        if (ours <= 0.0 || parse <= 0.0 || eval <= 0.0)
            continue; // filtered out on the command line
        std::printf("%-16s %12.1f %12.1f %12.1f %14.3f %14.3f\n", c.name, ours, parse, eval, ours / parse, ours / eval);
    }
    return 0;
}
