// The benchmarks' entry: Google Benchmark's usual one, except that the
// program's own trace lines ("Cache miss", "Make big", ...) on standard
// output are dropped so that they do not interleave with the table.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <iostream>
#include <streambuf>

namespace {

class DropEverything : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::ostream table(std::cout.rdbuf());
    DropEverything sink;
    std::cout.rdbuf(&sink);
    benchmark::ConsoleReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                              : benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&table);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    table.flush();
    benchmark::Shutdown();
    std::cout.rdbuf(table.rdbuf());
    return 0;
}
