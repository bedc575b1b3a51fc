#include "bench/benchsupport.h"
#include "ui/main/core/filtercondition.h"
#include "ui/main/core/lucase.h"
#include "ui/main/core/quickfiltervalues.h"
#include "ui/main/core/textfold.h"
#include "ui/main/core/wildcard.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::size_t nameCount = static_cast<std::size_t>(benchsupport::benchRows(1'000'000));

// A million service names of 20 to 160 bytes, made in memory from a fixed seed.
struct Names
{
    std::string bytes;
    std::vector<std::string_view> names;
};

const Names &names()
{
    static const Names generated = [] {
        constexpr std::array<std::string_view, 24> words = {
            "услуги", "связи", "ремонт", "обуви", "одежды", "бытовой", "техники", "прочие", "изготовление", "мебели",
            "Химчистка", "Прокат", "Услуги", "по", "и", "для", "населения", "ТЕЛЕФОННОЙ", "жилья", "транспорта",
            "ёлочных", "украшений", "Bank", "№2",
        };
        std::mt19937 random(42);
        std::uniform_int_distribution<std::size_t> word(0, words.size() - 1);
        std::vector<std::size_t> ends;
        Names result;
        result.bytes.reserve(nameCount * 96);
        ends.reserve(nameCount);
        for (std::size_t i = 0; i < nameCount; ++i) {
            const std::size_t start = result.bytes.size();
            const std::size_t limit = 20 + random() % 141;
            while (result.bytes.size() - start < 20) {
                if (result.bytes.size() > start)
                    result.bytes += ' ';
                result.bytes += words[word(random)];
            }
            while (result.bytes.size() - start < limit) {
                const std::string_view next = words[word(random)];
                if (result.bytes.size() - start + 1 + next.size() > 160)
                    break;
                result.bytes += ' ';
                result.bytes += next;
            }
            ends.push_back(result.bytes.size());
        }
        result.names.reserve(nameCount);
        std::size_t start = 0;
        for (const std::size_t end : ends) {
            result.names.emplace_back(std::string_view(result.bytes).substr(start, end - start));
            start = end;
        }
        return result;
    }();
    return generated;
}

std::string repeated(std::string_view piece, std::size_t bytes)
{
    std::string text;
    while (text.size() < bytes)
        text += piece;
    return text;
}

void BM_ManyStarsAgainstLongName(benchmark::State &state)
{
    const Wildcard pattern("*а*а*а*а*а*б");
    const std::string name = state.range(0) == 0 ? repeated("а", 1200) : repeated("ремонт бытовой техники ", 1200);
    for (auto _ : state)
        benchmark::DoNotOptimize(pattern.matches(name));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * name.size()));
}
BENCHMARK(BM_ManyStarsAgainstLongName)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LikeOverMillionNames(benchmark::State &state)
{
    const std::string_view patterns[] = {"*УСЛУГИ*связи*", "прочие*", "*[бв]ытов?й*"};
    const Wildcard pattern(patterns[state.range(0)]);
    const Names &all = names();
    std::size_t matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const std::string_view name : all.names)
            matched += pattern.matches(name);
        benchmark::DoNotOptimize(matched);
    }
    state.counters["matched"] = static_cast<double>(matched);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.names.size()));
}
BENCHMARK(BM_LikeOverMillionNames)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_FilterEqualOverMillionNames(benchmark::State &state)
{
    const FilterExpression expression(std::vector<FilterCondition>{{1, FilterOperation::Equal, "УСЛУГИ СВЯЗИ ПО РЕМОНТУ"}});
    const Names &all = names();
    std::size_t matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const std::string_view name : all.names)
            matched += expression.matches([&](int) { return std::optional<std::string_view>(name); });
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.names.size()));
}
BENCHMARK(BM_FilterEqualOverMillionNames)->Unit(benchmark::kMillisecond);

void BM_QuickFilterValuesOfMillionNames(benchmark::State &state)
{
    const Names &all = names();
    std::size_t count = 0;
    for (auto _ : state) {
        QuickFilterValues values;
        values.reserve(all.names.size(), all.bytes.size() * 2);
        for (const std::string_view name : all.names)
            values.add(name);
        // 0: the list as views into the collection; 1: as copies
        count = state.range(0) == 0 ? values.values().size() : values.take().size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["values"] = static_cast<double>(count);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.names.size()));
}
BENCHMARK(BM_QuickFilterValuesOfMillionNames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_QuickFilterValuesOfMillionDigits(benchmark::State &state)
{
    std::vector<std::string> digits;
    for (char c = '0'; c <= '9'; ++c)
        digits.emplace_back(1, c);
    std::size_t count = 0;
    for (auto _ : state) {
        QuickFilterValues values;
        values.reserve(nameCount, nameCount);
        for (std::size_t i = 0; i < nameCount; ++i)
            values.add(digits[(i * 7) % 10]);
        count = values.values().size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["values"] = static_cast<double>(count);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * nameCount));
}
BENCHMARK(BM_QuickFilterValuesOfMillionDigits)->Unit(benchmark::kMillisecond);

void BM_LUCaseLongText(benchmark::State &state)
{
    const std::string text = repeated("Услуги Связи ПО Ремонту Обуви, ё Ё 12 ", 1200);
    for (auto _ : state)
        benchmark::DoNotOptimize(LUCase(text, 0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LUCaseLongText);

} // namespace

BENCHMARK_MAIN();
