#include "bench/benchsupport.h"
#include "ui/main/core/filtercondition.h"
#include "ui/main/core/lucase.h"
#include "ui/main/core/quickfiltervalues.h"
#include "ui/main/core/textfold.h"
#include "ui/main/core/wildcard.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

const std::size_t nameCount = static_cast<std::size_t>(benchsupport::benchRows(1'000'000));

// A million service names of 20 to 160 bytes, made in memory from a fixed seed, with the words
// each name is made of: the benchmarks' results are counted again from the words, without the
// code they time.
constexpr std::array<std::string_view, 24> words = {
    "услуги", "связи", "ремонт", "обуви", "одежды", "бытовой", "техники", "прочие", "изготовление", "мебели",
    "Химчистка", "Прокат", "Услуги", "по", "и", "для", "населения", "ТЕЛЕФОННОЙ", "жилья", "транспорта",
    "ёлочных", "украшений", "Bank", "№2",
};
// The same words in small letters: two words that differ only in letter case are one here.
constexpr std::array<std::string_view, 24> smallWords = {
    "услуги", "связи", "ремонт", "обуви", "одежды", "бытовой", "техники", "прочие", "изготовление", "мебели",
    "химчистка", "прокат", "услуги", "по", "и", "для", "населения", "телефонной", "жилья", "транспорта",
    "ёлочных", "украшений", "bank", "№2",
};

struct Names
{
    std::string bytes;
    std::vector<std::string_view> names;
    std::vector<std::uint8_t> wordIndices;    // the words of every name, one name after another
    std::vector<std::size_t> wordEnds;        // where each name's words end in wordIndices

    // A name in small letters, rebuilt from its words.
    [[nodiscard]] std::string small(std::size_t name) const
    {
        std::string text;
        for (std::size_t k = name == 0 ? 0 : wordEnds[name - 1]; k < wordEnds[name]; ++k)
            text.append(text.empty() ? "" : " ").append(smallWords[wordIndices[k]]);
        return text;
    }
    // The same for every name that differs from this one only in letter case, and short.
    [[nodiscard]] std::string caseless(std::size_t name) const
    {
        std::string key;
        for (std::size_t k = name == 0 ? 0 : wordEnds[name - 1]; k < wordEnds[name]; ++k)
            key += static_cast<char>(std::find(smallWords.begin(), smallWords.end(), smallWords[wordIndices[k]])
                                     - smallWords.begin());
        return key;
    }
};

const Names &names()
{
    static const Names generated = [] {
        std::mt19937 random(42);
        std::uniform_int_distribution<std::size_t> word(0, words.size() - 1);
        std::vector<std::size_t> ends;
        Names result;
        result.bytes.reserve(nameCount * 96);
        ends.reserve(nameCount);
        const auto add = [&result](std::size_t w) {
            result.bytes += words[w];
            result.wordIndices.push_back(static_cast<std::uint8_t>(w));
        };
        for (std::size_t i = 0; i < nameCount; ++i) {
            const std::size_t start = result.bytes.size();
            const std::size_t limit = 20 + random() % 141;
            while (result.bytes.size() - start < 20) {
                if (result.bytes.size() > start)
                    result.bytes += ' ';
                add(word(random));
            }
            while (result.bytes.size() - start < limit) {
                const std::size_t next = word(random);
                if (result.bytes.size() - start + 1 + words[next].size() > 160)
                    break;
                result.bytes += ' ';
                add(next);
            }
            ends.push_back(result.bytes.size());
            result.wordEnds.push_back(result.wordIndices.size());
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

// How many names pass a test of their small-letter text.
template<typename Test>
std::size_t countNames(const Names &all, Test &&test)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < all.names.size(); ++i)
        count += test(all.small(i)) ? 1 : 0;
    return count;
}

// Reported as the case's error, which fails the smoke run.
void expectCount(benchmark::State &state, const char *what, std::size_t got, std::size_t expected)
{
    if (got != expected)
        state.SkipWithError((std::string(what) + ": " + std::to_string(got) + ", counted from the words "
                             + std::to_string(expected))
                                .c_str());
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
    bool matched = true;
    for (auto _ : state) {
        matched = pattern.matches(name);
        benchmark::DoNotOptimize(matched);
    }
    // The texts are in small letters: a match needs a last "б" with five "а" before it.
    std::size_t a = 0;
    for (std::size_t at = name.find("а"); at != std::string::npos; at = name.find("а", at + 1))
        ++a;
    expectCount(state, "matches", matched, name.ends_with("б") && a >= 5);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * name.size()));
}
BENCHMARK(BM_ManyStarsAgainstLongName)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LikeOverMillionNames(benchmark::State &state)
{
    const std::string_view patterns[] = {"*УСЛУГИ*связи*", "прочие*", "*[бв]ытов?й*"};
    const Wildcard pattern(patterns[state.range(0)]);
    const Names &all = names();
    // What each pattern matches, said of the names in small letters (the matching ignores
    // letter case); of the words only «бытовой» holds «ытов».
    const std::function<bool(const std::string &)> expected[] = {
        [](const std::string &name) {
            const std::size_t services = name.find("услуги");
            return services != std::string::npos && name.find("связи", services) != std::string::npos;
        },
        [](const std::string &name) { return name.starts_with("прочие"); },
        [](const std::string &name) { return name.find("бытовой") != std::string::npos; },
    };
    std::size_t matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const std::string_view name : all.names)
            matched += pattern.matches(name);
        benchmark::DoNotOptimize(matched);
    }
    state.counters["matched"] = static_cast<double>(matched);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.names.size()));
    expectCount(state, "names matched", matched, countNames(all, expected[state.range(0)]));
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
    // No generated name has the value's last word, so the count alone would pass a filter that
    // matches nothing: the value in other letter case must match.
    expectCount(state, "names equal to the value", matched,
                countNames(all, [](const std::string &name) { return name == "услуги связи по ремонту"; }));
    expectCount(state, "matches of the value in small letters",
                expression.matches([](int) { return std::optional<std::string_view>("услуги связи по ремонту"); }), 1);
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
    std::unordered_set<std::string> distinct;
    for (std::size_t i = 0; i < all.names.size(); ++i)
        distinct.insert(all.caseless(i));
    expectCount(state, "values", count, distinct.size());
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
    expectCount(state, "values", count, std::min<std::size_t>(nameCount, digits.size()));
}
BENCHMARK(BM_QuickFilterValuesOfMillionDigits)->Unit(benchmark::kMillisecond);

void BM_LUCaseLongText(benchmark::State &state)
{
    const std::string text = repeated("Услуги Связи ПО Ремонту Обуви, ё Ё 12 ", 1200);
    std::string lower;
    for (auto _ : state) {
        lower = LUCase(text, 0);
        benchmark::DoNotOptimize(lower);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    if (lower != repeated("услуги связи по ремонту обуви, ё ё 12 ", 1200))
        state.SkipWithError("the text in small letters is not the one written out by hand");
}
BENCHMARK(BM_LUCaseLongText);

} // namespace

BENCHMARK_MAIN();
