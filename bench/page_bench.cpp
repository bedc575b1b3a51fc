// A web page of the classifier saved from a site, read as the import reads it, beside the
// published text of the same entries read in the same iterations: the import window's reading
// (readClassifier: the file read whole, decoded, its entries read and checked) of each. Also
// libxml2's HTML parser alone over the page's text, with SAX callbacks that do nothing, pulling
// the text through a read callback with the options that parsePage gives it: the floor of any
// reading of the page; and the same parser pushed the text 64 KiB at a time, with its memory
// beside the pulling one's. And the peak memory of `okunmkdb --check` on the page, a fresh
// process under GNU time, beside the page's text and the same command's peak on the published
// text.
//
// The page (okungen --page) holds the entries of the published text (okungen --published-text)
// of the same seed in tables of 50 under their titles, between a menu and a footer, in UTF-8
// or in windows-1251. The files are made once per process and are in the page cache.
#include "bench/benchsupport.h"
#include "import/importsession.h"
#include "import/textencoding.h"
#include "import/webpage.h"
#include "tests/support/generator.h"

#include <benchmark/benchmark.h>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char **environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned seed = 20261215u;

std::string fileText(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The published text and the two pages of the same entries, in a folder of their own.
class GeneratedInputs final
{
public:
    explicit GeneratedInputs(int rows)
        : m_folder(fs::temp_directory_path() / ("okun-bench-page-" + std::to_string(rows) + "-" + std::to_string(::getpid())))
    {
        fs::create_directories(m_folder / "BASE");
        m_entries = write(text(), [rows](std::ostream &out) { return writePublishedText(out, rows, seed); });
        for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Windows1251}) {
            if (write(page(encoding), [&](std::ostream &out) { return writeSavedPage(out, rows, seed, encoding); }).size()
                != m_entries.size())
                throw std::runtime_error("the page does not hold the published text's entries");
        }
        m_pageText = fileText(page(TextEncoding::Utf8));
        std::string decoded;
        if (decodeToUtf8(fileText(page(TextEncoding::Windows1251)), TextEncoding::Windows1251, decoded))
            throw std::runtime_error("the windows-1251 page does not decode");
        m_page1251TextBytes = decoded.size();
        (void)fileText(text());
    }
    ~GeneratedInputs()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    GeneratedInputs(const GeneratedInputs &) = delete;
    GeneratedInputs &operator=(const GeneratedInputs &) = delete;

    [[nodiscard]] std::size_t rows() const { return m_entries.size(); }
    [[nodiscard]] const std::vector<GeneratedEntry> &entries() const { return m_entries; }
    [[nodiscard]] std::string text() const { return (m_folder / "okun.txt").string(); }
    [[nodiscard]] std::string page(TextEncoding encoding) const
    {
        return (m_folder / (encoding == TextEncoding::Utf8 ? "okun.html" : "okun1251.html")).string();
    }
    // The UTF-8 page's bytes, which are its text as the reader gets it.
    [[nodiscard]] std::string_view pageText() const { return m_pageText; }
    // The bytes of a page's text in UTF-8, which is what the reading holds.
    [[nodiscard]] std::size_t pageTextBytes(TextEncoding encoding) const
    {
        return encoding == TextEncoding::Utf8 ? m_pageText.size() : m_page1251TextBytes;
    }
    // Where okunmkdb would write; --check writes nothing there.
    [[nodiscard]] std::string database() const { return (m_folder / "BASE" / "okun.db").string(); }
    [[nodiscard]] fs::path file(const char *name) const { return m_folder / name; }

private:
    template<typename Write>
    static std::vector<GeneratedEntry> write(const std::string &file, const Write &write)
    {
        std::ofstream out(file, std::ios::binary);
        std::vector<GeneratedEntry> entries = write(out);
        out.close();
        if (!out)
            throw std::runtime_error(file + " could not be written");
        return entries;
    }

    fs::path m_folder;
    std::vector<GeneratedEntry> m_entries;
    std::string m_pageText;
    std::size_t m_page1251TextBytes = 0;
};

std::unique_ptr<GeneratedInputs> generated;

const GeneratedInputs &generatedInputs()
{
    const int rows = benchsupport::benchRows(maxGeneratedRows);
    if (!generated || generated->rows() != static_cast<std::size_t>(rows)) {
        generated.reset();
        generated = std::make_unique<GeneratedInputs>(rows);
    }
    return *generated;
}

// The import window's reading of a file, timed; throws unless it read every generated entry,
// as generated, without a problem.
double timedReading(const GeneratedInputs &inputs, const std::string &file, SourceForm form)
{
    ImportOptions options;
    options.input = file;
    const Clock::time_point start = Clock::now();
    const ImportReading reading = readClassifier(options);
    const double ms = benchsupport::millisecondsSince(start);
    if (reading.form != form || !reading.problems.empty() || reading.entries.size() != inputs.rows())
        throw std::runtime_error(file + ": " + std::to_string(reading.entries.size()) + " entries and "
                                 + std::to_string(reading.problems.size()) + " problems read, not the "
                                 + std::to_string(inputs.rows()) + " entries generated");
    for (std::size_t i = 0; i < reading.entries.size(); ++i) {
        const SourceEntry &read = reading.entries[i];
        const GeneratedEntry &made = inputs.entries()[i];
        if (read.code != made.code || read.contr != made.contr || read.name != made.name)
            throw std::runtime_error(file + ":" + std::to_string(read.line) + ": read as " + read.code + " " + read.contr
                                     + " " + read.name + ", not as generated");
    }
    return ms;
}

// The SAX callbacks of the parser alone: nothing but a count of the elements.
htmlSAXHandler countingHandler()
{
    htmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.startElement = [](void *elements, const xmlChar *, const xmlChar **) { ++*static_cast<std::size_t *>(elements); };
    sax.endElement = [](void *, const xmlChar *) {};
    sax.characters = [](void *, const xmlChar *, int) {};
    sax.ignorableWhitespace = sax.characters;
    sax.cdataBlock = sax.characters;
    return sax;
}

// As parsePage sets its parser up.
constexpr int parserOptions = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC;

using Context = std::unique_ptr<htmlParserCtxt, void (*)(htmlParserCtxtPtr)>;

// libxml2's push parser over the text in pieces of 64 KiB, the other way libxml2 reads a document
// a piece at a time; it keeps the whole text in a buffer of its own. Returns the elements met.
std::size_t pushParser(std::string_view text)
{
    htmlSAXHandler sax = countingHandler();
    std::size_t elements = 0;
    const Context context(htmlCreatePushParserCtxt(&sax, &elements, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8),
                          &htmlFreeParserCtxt);
    if (!context)
        throw std::runtime_error("libxml2 made no parser");
    (void)htmlCtxtUseOptions(context.get(), parserOptions);
    for (std::size_t done = 0;;) {
        const std::size_t piece = std::min(pageChunkBytes, text.size() - done);
        const bool last = done + piece == text.size();
        (void)htmlParseChunk(context.get(), text.data() + done, static_cast<int>(piece), last ? 1 : 0);
        done += piece;
        if (last)
            break;
    }
    return elements;
}

// The same parser pulling the text through a read callback, as parsePage drives it: in the
// pieces libxml2 asks for, the text named UTF-8.
std::size_t pullParser(std::string_view text)
{
    struct Source
    {
        std::string_view text;
        std::size_t done = 0;
    } source{text};
    const auto read = [](void *from, char *buffer, int length) {
        auto &source = *static_cast<Source *>(from);
        const std::size_t piece = std::min(static_cast<std::size_t>(length), source.text.size() - source.done);
        std::memcpy(buffer, source.text.data() + source.done, piece);
        source.done += piece;
        return static_cast<int>(piece);
    };
    htmlSAXHandler sax = countingHandler();
    std::size_t elements = 0;
    const Context context(htmlNewParserCtxt(), &htmlFreeParserCtxt);
    if (!context)
        throw std::runtime_error("libxml2 made no parser");
    std::memcpy(context->sax, &sax, sizeof sax);
    context->userData = &elements;
    (void)htmlCtxtUseOptions(context.get(), parserOptions);
    context->encoding = xmlStrdup(reinterpret_cast<const xmlChar *>("UTF-8"));
    xmlParserInputBufferPtr input = xmlParserInputBufferCreateIO(read, nullptr, &source, XML_CHAR_ENCODING_UTF8);
    xmlParserInputPtr stream = input ? xmlNewIOInputStream(context.get(), input, XML_CHAR_ENCODING_UTF8) : nullptr;
    if (!stream) {
        if (input)
            xmlFreeParserInputBuffer(input);
        throw std::runtime_error("libxml2 made no input");
    }
    (void)inputPush(context.get(), stream);
    (void)htmlParseDocument(context.get());
    if (context->myDoc)
        xmlFreeDoc(context->myDoc);
    return elements;
}

// How far the peak resident memory of a process of its own rises over its start while it runs
// `work`, in MB: a child forked from this one, whose peak starts at what it holds at the fork.
// Memory it takes anew shows; memory this process had freed and still holds may hide some.
template<typename Work>
double peakGrowthMegabytes(const Work &work)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        throw std::runtime_error("no pipe to the measuring child");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        work();
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        const long grown = after.ru_maxrss - before.ru_maxrss;
        const bool told = ::write(pipeEnds[1], &grown, sizeof grown) == sizeof grown;
        ::_exit(told ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    long grown = -1;
    const bool read = child > 0 && ::read(pipeEnds[0], &grown, sizeof grown) == sizeof grown;
    ::close(pipeEnds[0]);
    int status = 0;
    const bool ended = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!read || !ended)
        throw std::runtime_error("the measuring child did not report its peak");
    return double(grown) * 1024 / 1e6;
}

// Each iteration reads the published text and then the page, so that both see the same machine
// and page cache. The case's time is the page's.
void BM_PageReadVsPublishedText(benchmark::State &state, TextEncoding encoding)
{
    double publishedMs = 0;
    double pageMs = 0;
    try {
        const GeneratedInputs &inputs = generatedInputs();
        for (auto _ : state) {
            publishedMs += timedReading(inputs, inputs.text(), SourceForm::PublishedText);
            const double ms = timedReading(inputs, inputs.page(encoding), SourceForm::Page);
            pageMs += ms;
            state.SetIterationTime(ms / 1000.0);
        }
        state.counters["page_MB"] = double(fs::file_size(inputs.page(encoding))) / 1e6;
        state.counters["text_MB"] = double(fs::file_size(inputs.text())) / 1e6;
        state.counters["rows"] = double(inputs.rows());
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
        return;
    }
    const double n = double(state.iterations());
    state.counters["published_ms"] = publishedMs / n;
    state.counters["page_ms"] = pageMs / n;
    state.counters["page_to_published"] = pageMs / publishedMs;
}
BENCHMARK_CAPTURE(BM_PageReadVsPublishedText, utf8, TextEncoding::Utf8)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_PageReadVsPublishedText, windows1251, TextEncoding::Windows1251)
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// The parser alone over the UTF-8 page's text in memory, beside the published text's whole
// reading: the floor of any reading of the page with libxml2, pulling the text as parsePage
// pulls it, or pushed. Beside the pulling parser, parsePage over the same text: what the
// reader's callbacks add. The parser's own memory is its peak's growth in a process of its own.
void BM_PageParserVsPublishedText(benchmark::State &state, bool push)
{
    double publishedMs = 0;
    double parserMs = 0;
    double parsePageMs = 0;
    const auto parser = push ? &pushParser : &pullParser;
    try {
        const GeneratedInputs &inputs = generatedInputs();
        for (auto _ : state) {
            publishedMs += timedReading(inputs, inputs.text(), SourceForm::PublishedText);
            Clock::time_point start = Clock::now();
            const std::size_t elements = parser(inputs.pageText());
            const double ms = benchsupport::millisecondsSince(start);
            parserMs += ms;
            state.SetIterationTime(ms / 1000.0);
            // Each entry's row and cells at least.
            if (elements < 4 * inputs.rows())
                throw std::runtime_error("the parser met " + std::to_string(elements) + " elements in the page of "
                                         + std::to_string(inputs.rows()) + " entries");
            if (push)
                continue;
            start = Clock::now();
            const ParsedSource parsed = parsePage(inputs.pageText());
            parsePageMs += benchsupport::millisecondsSince(start);
            if (parsed.entries.size() != inputs.rows())
                throw std::runtime_error("parsePage read " + std::to_string(parsed.entries.size()) + " entries, not "
                                         + std::to_string(inputs.rows()));
        }
        state.counters["parser_peak_growth_MB"] = peakGrowthMegabytes([&] { (void)parser(inputs.pageText()); });
        state.counters["page_MB"] = double(inputs.pageText().size()) / 1e6;
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
        return;
    }
    const double n = double(state.iterations());
    state.counters["published_ms"] = publishedMs / n;
    state.counters["parser_ms"] = parserMs / n;
    state.counters["parser_to_published"] = parserMs / publishedMs;
    if (!push) {
        state.counters["parse_page_ms"] = parsePageMs / n;
        state.counters["parse_page_to_published"] = parsePageMs / publishedMs;
    }
}
BENCHMARK_CAPTURE(BM_PageParserVsPublishedText, push, true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_PageParserVsPublishedText, pull, false)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// `okunmkdb --check FILE` under GNU time, which reports the command's own peak: a process
// started from this one would otherwise inherit this one's peak at its exec. Returns the peak
// in MB; throws unless the command read every entry without a problem.
double checkPeakMegabytes(const GeneratedInputs &inputs, const std::string &file, const std::string &said)
{
    const std::string out = inputs.file("check.out").string();
    const std::string err = inputs.file("check.err").string();
    const std::string peak = inputs.file("check.peak").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> words{"/usr/bin/time", "-f", "%M", "-o", peak, OKUN_MKDB, "--check", file, inputs.database()};
    std::vector<char *> arguments;
    for (std::string &word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    int status = 0;
    const bool waited = spawned == 0 && ::waitpid(child, &status, 0) == child;
    posix_spawn_file_actions_destroy(&actions);
    if (!waited)
        throw std::runtime_error("/usr/bin/time could not be started");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("okunmkdb --check " + file + " failed: " + fileText(err));
    const std::string expected = ": " + said + ", " + std::to_string(inputs.rows())
                                 + (inputs.rows() == 1 ? " entry" : " entries") + ", 0 problems\n";
    if (const std::string told = fileText(out); !told.ends_with(expected))
        throw std::runtime_error("okunmkdb --check said \"" + told + "\", not that it read every entry without a problem");
    const std::string kilobytes = fileText(peak);
    if (kilobytes.empty() || kilobytes.find_first_not_of("0123456789\n") != std::string::npos)
        throw std::runtime_error("GNU time reported \"" + kilobytes + "\", not the peak in kB");
    return std::stod(kilobytes) * 1024 / 1e6;
}

// The peak of the page's reading beside the page's text in UTF-8, which is what the reading
// holds, in MB of 10^6 bytes, and the same command's peak on the published text. One reading
// per iteration: the peak is the process's.
void BM_PagePeakMemory(benchmark::State &state, TextEncoding encoding)
{
    double pagePeak = 0;
    double textPeak = 0;
    try {
        const GeneratedInputs &inputs = generatedInputs();
        const std::string said = std::string("a web page in ") + encodingName(encoding);
        for (auto _ : state) {
            textPeak = std::max(textPeak, checkPeakMegabytes(inputs, inputs.text(), "published text in utf-8"));
            pagePeak = std::max(pagePeak, checkPeakMegabytes(inputs, inputs.page(encoding), said));
        }
        const double pageText = double(inputs.pageTextBytes(encoding)) / 1e6;
        state.counters["page_MB"] = double(fs::file_size(inputs.page(encoding))) / 1e6;
        state.counters["page_text_MB"] = pageText;
        state.counters["peak_MB"] = pagePeak;
        state.counters["peak_to_page_text"] = pagePeak / pageText;
        state.counters["published_peak_MB"] = textPeak;
        state.counters["text_MB"] = double(fs::file_size(inputs.text())) / 1e6;
    } catch (const std::exception &error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK_CAPTURE(BM_PagePeakMemory, utf8, TextEncoding::Utf8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PagePeakMemory, windows1251, TextEncoding::Windows1251)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    generated.reset();
    benchmark::Shutdown();
    return 0;
}
