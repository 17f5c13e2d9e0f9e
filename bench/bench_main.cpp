// The benchmarks' entry: Google Benchmark's usual one, except that the
// program's own trace lines ("Cache miss", "Make big", ...) on standard
// output are dropped so that they do not interleave with the table (or the
// --benchmark_format=json output).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <streambuf>
#include <string>

namespace {

class DropEverything : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

int main(int argc, char** argv) {
    std::string format = "console";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--benchmark_format=", 0) == 0)
            format = arg.substr(arg.find('=') + 1);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::ostream table(std::cout.rdbuf());
    DropEverything sink;
    std::cout.rdbuf(&sink);
    std::unique_ptr<benchmark::BenchmarkReporter> reporter;
    if (format == "json")
        reporter = std::make_unique<benchmark::JSONReporter>();
    else
        reporter = std::make_unique<benchmark::ConsoleReporter>(
            isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                  : benchmark::ConsoleReporter::OO_Tabular);
    reporter->SetOutputStream(&table);
    reporter->SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(reporter.get());
    table.flush();
    benchmark::Shutdown();
    std::cout.rdbuf(table.rdbuf());
    return 0;
}
