// Makes a large made-up classifier for benchmarks and trials:
//   okungen <engine library> <database file> <rows> [--seed N] [--distinct-names] [--shuffled]
// or the published text of one, drawn in box characters, or a web page of the same entries
// saved from a site, for the import:
//   okungen --published-text <text file> <rows> [--seed N]
//   okungen --page <html file> <rows> [--seed N] [--encoding utf-8|windows-1251]
#include "data/sqliteengine.h"
#include "tests/support/generator.h"

#include <charconv>
#include <exception>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string_view>

namespace {

template<typename T>
T parseNumber(std::string_view text, std::string_view what)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: for "12x" from_chars succeeds but stops at the x, so end
    // falls short and this throws. A value too large for T sets the error code instead, and "-1"
    // is refused when T is unsigned.
    if (error != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument("not a valid " + std::string(what) + ": " + std::string(text));
    return value;
}

int usage()
{
    std::cerr << "usage: okungen <engine library> <database file> <rows> [--seed N] [--distinct-names] [--shuffled]\n"
                 "       okungen --published-text <text file> <rows> [--seed N]\n"
                 "       okungen --page <html file> <rows> [--seed N] [--encoding utf-8|windows-1251]\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return usage();
    const bool text = std::string_view(argv[1]) == "--published-text";
    const bool page = std::string_view(argv[1]) == "--page";
    try {
        const int rows = parseNumber<int>(argv[3], "number of rows");
        unsigned seed = 1;
        GeneratedNames names = GeneratedNames::MayRepeat;
        GeneratedOrder order = GeneratedOrder::CodeOrder;
        TextEncoding encoding = TextEncoding::Utf8;
        for (int i = 4; i < argc; ++i) {
            const std::string_view option = argv[i];
            if (option == "--seed" && i + 1 < argc)
                seed = parseNumber<unsigned>(argv[++i], "seed");
            else if (option == "--distinct-names" && !text && !page)
                names = GeneratedNames::Distinct;
            else if (option == "--shuffled" && !text && !page)
                order = GeneratedOrder::Shuffled;
            else if (option == "--encoding" && page && i + 1 < argc && encodingByName(argv[i + 1]))
                encoding = *encodingByName(argv[++i]);
            else
                return usage();
        }
        if (text || page) {
            std::ofstream out(argv[2], std::ios::binary);
            if (page)
                (void)writeSavedPage(out, rows, seed, encoding);
            else
                (void)writePublishedText(out, rows, seed);
            out.close();
            if (!out)
                throw std::runtime_error("cannot be written");
            return 0;
        }
        engine::load(argv[1]);
        generateClassifier(argv[2], rows, seed, names, order);
    } catch (const std::exception &error) {
        std::cerr << "okungen: " << argv[2] << ": " << error.what() << '\n';
        return 1;
    }
    return 0;
}
