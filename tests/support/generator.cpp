/*
 * Makes repeatable classifier data of a requested size in three forms: an SQLite table, a text
 * drawn as a paged box table, and a saved HTML page. Randomness comes from seeded generators drawn
 * in a fixed order, so equal arguments give equal data. The text and the page take their records
 * from one shared function, so the same row count and seed put the same entries in both, and both
 * hand those entries back to the caller. Their writers keep state between calls: entries go in
 * order and a closing call must come last, while the page also needs its head first. Page text is
 * gathered in UTF-8 and converted as it is flushed, through a table built by running the import's
 * decoder backwards.
 */
#include "tests/support/generator.h"

#include "import/entrychecks.h"

#include "data/sqliteengine.h"
#include "data/enginedb.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <map>
#include <numeric>
#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using enginedb::Database;
using enginedb::Statement;

// splitmix64: small, fast, and the same sequence on every platform and library.
class Random final
{
public:
    explicit Random(unsigned seed) : m_state(seed) {}

    // Steps the state, then scrambles a copy of it; the scrambled value is never fed back, so the
    // quality of the output does not depend on the seed, and 0 is as good as another.
    std::uint64_t next()
    {
        // Unsigned arithmetic wraps modulo 2^64 by definition, so the overflow here is intended.
        // The step is odd, so the state passes through all 2^64 values before it repeats.
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // A number from 0 to bound - 1. The bound must be positive: 0 would divide by zero. The
    // remainder favours small results slightly, which does not show with bounds this far below
    // 2^64.
    int below(int bound) { return static_cast<int>(next() % static_cast<std::uint64_t>(bound)); }
    template<typename T, std::size_t N>
    const T &pick(const std::array<T, N> &items) { return items[next() % N]; }

private:
    std::uint64_t m_state;
};

using Words = std::string_view;

// Always first in a name, so they are stored with their capital letter.
constexpr std::array heads{
    Words("Ремонт"), Words("Техническое обслуживание"), Words("Ремонт и техническое обслуживание"),
    Words("Диагностика"), Words("Установка"), Words("Монтаж"), Words("Настройка"), Words("Чистка"),
    Words("Химическая чистка"), Words("Замена"), Words("Изготовление"), Words("Реставрация"),
    Words("Окраска"), Words("Прокат"), Words("Аренда"), Words("Доставка"), Words("Перевозка"),
    Words("Хранение"), Words("Заточка"), Words("Мойка"), Words("Подключение"), Words("Демонтаж"),
    Words("Регулировка"), Words("Профилактика"), Words("Гарантийный ремонт"), Words("Срочный ремонт"),
    Words("Выездной ремонт"), Words("Сборка"), Words("Упаковка"), Words("Оценка"), Words("Утилизация"),
    Words("Поверка"),
};

// All in the genitive, so they follow any of the heads after a single space without a change of
// ending.
constexpr std::array objects{
    Words("холодильников"), Words("телевизоров"), Words("обуви"), Words("одежды"), Words("мебели"),
    Words("часов"), Words("ювелирных изделий"), Words("радиоаппаратуры"), Words("бытовых машин и приборов"),
    Words("стиральных машин"), Words("швейных машин"), Words("пылесосов"), Words("электробритв"),
    Words("кондиционеров"), Words("компьютеров"), Words("мобильных телефонов"), Words("ковров и ковровых изделий"),
    Words("меховых изделий"), Words("кожаных изделий"), Words("головных уборов"), Words("музыкальных инструментов"),
    Words("ёлочных украшений"), Words("детских колясок"), Words("велосипедов"), Words("легковых автомобилей"),
    Words("мотоциклов"), Words("лодочных моторов"), Words("замков и ключей"), Words("окон и дверей"),
    Words("жилых помещений"), Words("садовых домиков"), Words("счётчиков воды"), Words("газовых плит"),
    Words("водонагревателей"), Words("антенн коллективного приёма"), Words("микроволновых печей"),
    Words("фотоаппаратов"), Words("кино- и видеоаппаратуры"), Words("спортивного инвентаря"),
    Words("туристского снаряжения"), Words("палаток и спальных мешков"), Words("зонтов"), Words("очков"),
    Words("игрушек"), Words("штор и занавесей"), Words("постельного белья"), Words("трикотажных изделий"),
    Words("ножей и ножниц"),
};

constexpr std::array qualifiers{
    Words("на дому у заказчика"), Words("в мастерской"), Words("по индивидуальному заказу"),
    Words("с выездом мастера"), Words("из материала заказчика"), Words("из материала исполнителя"),
    Words("повышенной сложности"), Words("в сокращённые сроки"), Words("для детей и подростков"),
    Words("в выходные и праздничные дни"), Words("с гарантией"), Words("без гарантии"),
    Words("отечественного производства"), Words("импортного производства"), Words("с заменой запасных частей"),
    Words("без замены запасных частей"), Words("с последующей проверкой"), Words("в присутствии заказчика"),
    Words("по договору"), Words("на условиях абонемента"),
};

// These put capitals, Latin or Cyrillic, after the first word of a name, as the shouted words and
// model letters do.
constexpr std::array abbreviated{
    Words("с интерфейсом USB"), Words("формата DVD"), Words("стандарта GSM"), Words("с экраном LCD"),
    Words("с входом HDMI"), Words("с поддержкой Wi-Fi"), Words("для ЭВМ"), Words("с подключением к ПК"),
    Words("в системе ЖКХ"), Words("с блоком СВЧ"), Words("и приставок TV"), Words("через АТС"),
};

constexpr std::array shouted{
    Words("СРОЧНО"), Words("ЭКСПРЕСС"), Words("ЛЮКС"), Words("ВНЕ ОЧЕРЕДИ"),
};

constexpr std::array modelLetters{
    Words("AX"), Words("KT"), Words("ВМ"), Words("ЭК"), Words("RX"), Words("СМ"),
};

// Appends the decimal digits without padding: 7 gives "7", not "007".
void appendNumber(std::string &text, std::uint64_t number)
{
    // The largest 64-bit number has 20 digits, so the conversion cannot run out of room and its
    // error code needs no check.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    text.append(digits, end);
}

// The values double as bit positions in makeName's mask, and QualifierKinds must stay last because
// it is their count, 7. Plain must stay just before it: makeName turns every draw beyond the kinds
// into Plain.
enum QualifierKind { Abbreviated, Shouted, Weight, Area, Model, Standard, Plain, QualifierKinds };

// One qualifier of the given kind with a leading separator, made in `piece`.
void makeQualifier(Random &random, int kind, std::string &piece)
{
    // The separator belongs to the piece, so makeName counts its bytes against the limit. One
    // piece in six, on average, begins with a comma. Assigning also drops what the last call left
    // in the buffer.
    piece.assign(random.below(6) == 0 ? ", " : " ");
    switch (kind) {
    case Abbreviated:
        piece += random.pick(abbreviated);
        break;
    case Shouted:
        piece += random.pick(shouted);
        break;
    case Weight:
        piece += "весом до ";
        appendNumber(piece, 1 + random.below(500));
        piece += " кг";
        break;
    case Area:
        piece += "площадью до ";
        // From 5 to 204.
        appendNumber(piece, 5 + random.below(200));
        piece += " кв. м";
        break;
    case Model:
        piece += "модели ";
        piece += random.pick(modelLetters);
        piece += '-';
        appendNumber(piece, random.below(1000));
        break;
    case Standard:
        piece += "по ГОСТ ";
        // Five digits, a hyphen and two digits from 80 to 99, as in "по ГОСТ 12345-87".
        appendNumber(piece, 10000 + random.below(90000));
        piece += '-';
        appendNumber(piece, 80 + random.below(20));
        break;
    default:
        piece += random.pick(qualifiers);
        break;
    }
}

// A name of minGeneratedNameBytes to maxBytes bytes, in sentence case, with each kind of
// qualifier at most once.
void makeName(Random &random, std::size_t maxBytes, std::string &name, std::string &piece)
{
    name.assign(random.pick(heads));
    name += ' ';
    name += random.pick(objects);
    // The length at which the name stops growing, drawn evenly with both ends included. maxBytes
    // must not be below minGeneratedNameBytes, or the bound passed to below() is not positive. The
    // finished name may pass the target, up to maxBytes, or stop short of it when no further piece
    // fits.
    const std::size_t target = minGeneratedNameBytes
                               + static_cast<std::size_t>(random.below(static_cast<int>(maxBytes - minGeneratedNameBytes + 1)));
    // One bit for each kind already in the name; with seven kinds the mask is full at 127.
    unsigned used = 0;
    // Three ways out: the target is reached, three pieces were too long, or every kind is used.
    // Without the last one, a full mask would make each draw a repeat and the loop would not end.
    for (int misses = 0; name.size() < target && misses < 3 && used != (1U << QualifierKinds) - 1;) {
        // Plain qualifiers come up as often as all the others together.
        int kind = random.below(2 * QualifierKinds - 2);
        // The draw is from 0 to 11. Values 0 to 5 are the six special kinds, and 6 to 11 all
        // become Plain, which gives it half of the draws.
        if (kind >= QualifierKinds)
            kind = Plain;
        // A repeated kind is drawn again and does not count as a miss.
        if (used & (1U << kind))
            continue;
        makeQualifier(random, kind, piece);
        if (name.size() + piece.size() <= maxBytes) {
            name += piece;
            used |= 1U << kind;
        } else {
            // The kind is not marked as used, so it can come up again with a shorter piece.
            ++misses;
        }
    }
}

// Writes six digits from the right with leading zeros, so 42 becomes "000042". There is no
// terminating zero, so callers must pass the length along. A code above 999999 would lose its
// leading digits.
void formatCode(int code, char (&text)[6])
{
    for (int i = 5; i >= 0; --i) {
        text[i] = static_cast<char>('0' + code % 10);
        code /= 10;
    }
}

} // namespace

// Creates the OKUN table itself, so the file must not hold one yet. The table is made before the
// transaction begins: a failure later on undoes the rows but leaves the empty table.
void generateClassifier(const std::string &databaseFile, int rows, unsigned seed, GeneratedNames names,
                        GeneratedOrder order)
{
    // Checked before the file is opened, so a bad count creates nothing. The upper limit also
    // keeps the slice below at one code or more.
    if (rows < 0 || rows > maxGeneratedRows)
        throw std::invalid_argument("the number of rows must be from 0 to " + std::to_string(maxGeneratedRows));

    const Database db(databaseFile);
    // A throwaway file for benchmarks: durability is not worth the time.
    db.exec("PRAGMA synchronous=OFF");
    db.exec("CREATE TABLE OKUN (CODE TEXT, NAME TEXT, CONTR TEXT)");
    // One transaction for all rows; otherwise SQLite would commit every insert separately, which
    // is far slower.
    db.exec("BEGIN");
    try {
        // Declared inside the try block so that the statement is destroyed before either ROLLBACK
        // or COMMIT runs.
        Statement insert(db, "INSERT INTO OKUN (CODE, NAME, CONTR) VALUES (?1, ?2, ?3)");
        Random random(seed);
        // Each row gets a code of its own slice of the code range, so the codes increase; shuffled,
        // row r takes the slice of row sliceOf[r] instead. The names are the same either way.
        const int slice = rows > 0 ? maxGeneratedRows / rows : 1;
        // Left empty for the increasing order, which the loop below reads as "row r takes slice
        // r".
        std::vector<int> sliceOf(order == GeneratedOrder::Shuffled ? static_cast<std::size_t>(rows) : 0);
        if (!sliceOf.empty()) {
            std::iota(sliceOf.begin(), sliceOf.end(), 0);
            // A generator of its own: drawing the shuffle from `random` would shift its sequence
            // and change the names between the two orders.
            Random shuffle(seed ^ 0x5eedU);
            // Fisher-Yates: position i swaps with one from 0 to i, itself included. The result is
            // still a permutation, so no two rows share a slice and the codes stay unique.
            for (int i = rows - 1; i > 0; --i)
                std::swap(sliceOf[static_cast<std::size_t>(i)], sliceOf[static_cast<std::size_t>(shuffle.below(i + 1))]);
        }
        // Room for a space and the longest row number: 1200 rows need 1 + 4 = 5 bytes. Taking it
        // off the limit beforehand keeps a distinct name within maxGeneratedNameBytes after its
        // number is added.
        const std::size_t suffixBytes = 1 + std::to_string(rows).size();
        const std::size_t maxBytes = names == GeneratedNames::Distinct ? maxGeneratedNameBytes - suffixBytes
                                                                       : maxGeneratedNameBytes;
        std::string name;
        std::string piece;
        name.reserve(2 * maxGeneratedNameBytes);
        char code[6];
        char contr[1];
        for (int row = 0; row < rows; ++row) {
            const int codeSlice = sliceOf.empty() ? row : sliceOf[static_cast<std::size_t>(row)];
            // With slices of 100 codes, slice 7 gives a code from 700 to 799. The draw is made
            // once per row in both orders, even when the slice is a single code, so the names that
            // follow come from the same point of the sequence.
            formatCode(codeSlice * slice + random.below(slice), code);
            // Derived from the finished code, so it must come after formatCode. One character
            // holds it, which requires a value from 0 to 9.
            contr[0] = static_cast<char>('0' + controlNumber(std::string_view(code, sizeof code)));
            makeName(random, maxBytes, name, piece);
            // Two rows may well get the same words; the row number as the last word makes them
            // differ.
            if (names == GeneratedNames::Distinct) {
                name += ' ';
                appendNumber(name, static_cast<std::uint64_t>(row) + 1);
            }
            // The explicit lengths are needed because code and contr are bare arrays without a
            // terminating zero.
            insert.bind(1, std::string_view(code, sizeof code));
            insert.bind(2, name);
            insert.bind(3, std::string_view(contr, sizeof contr));
            insert.run();
        }
    } catch (...) {
        // Calls the engine directly and ignores the result, so a rollback that fails cannot
        // replace the error rethrown below.
        engine::api().exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    db.exec("COMMIT");
}

// Runs on a connection of its own. As usual in SQLite, each statement commits by itself unless the
// text opens a transaction.
void executeSql(const std::string &databaseFile, const std::string &sqlText)
{
    const Database db(databaseFile);
    db.exec(sqlText);
}

namespace {

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx: "Код" is 6
// bytes but 3 characters. Column widths depend on this, since a Cyrillic letter takes two bytes.
std::size_t characters(std::string_view text)
{
    std::size_t n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// Measured in characters, not bytes. pageTop subtracts 35 from it in unsigned arithmetic, so it
// cannot be less than that.
constexpr std::size_t nameColumn = 50;
// Includes the five lines of the page's heading, which leaves 55 rows to a page; the closing
// border is not counted.
constexpr int pageLines = 60;

// The bytes of a name's first piece of at most nameColumn characters, broken at a space (the
// space itself is left out of both pieces); a word longer than that is a piece of its own.
std::size_t firstPieceOf(std::string_view name)
{
    if (characters(name) <= nameColumn)
        return name.size();
    std::size_t cut = 0;
    // Remembers the last space seen up to character 51. A space may be the 51st because it is
    // dropped: 50 characters and then a space still make a full piece.
    for (std::size_t i = 0, chars = 0; i < name.size() && chars <= nameColumn; ++i) {
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80)
            ++chars;
        if (name[i] == ' ' && chars <= nameColumn + 1)
            cut = i;
    }
    // No space within reach: the piece runs to the first space further on, or to the end of the
    // name.
    if (cut == 0)
        cut = name.find(' ') == std::string_view::npos ? name.size() : name.find(' ');
    return cut;
}

// m_lines carries the state between calls: 0 means that no page is open, otherwise it is the
// number of lines on the open page.
class PublishedTextWriter final
{
public:
    explicit PublishedTextWriter(std::ostream &out) : m_out(out) {}

    void row(std::string_view code, std::string_view contr, std::string_view name)
    {
        // The heading waits for the first row of a page, so no empty page follows when the rows
        // end exactly at a page break.
        if (m_lines == 0)
            pageTop();
        m_line.assign("│");
        m_line += code;
        // The code may have at most 6 bytes and the control number at most 2; a longer one would
        // wrap the unsigned subtraction into a huge count. Control numbers are aligned to the
        // right.
        m_line.append(6 - code.size(), ' ');
        m_line += "│";
        m_line.append(2 - contr.size(), ' ');
        m_line += contr;
        m_line += "│";
        m_line += name;
        // Padded by characters so that the right border lines up. A single word wider than the
        // column gets no padding and pushes the border out.
        m_line.append(nameColumn > characters(name) ? nameColumn - characters(name) : 0, ' ');
        m_line += "│\n";
        m_out << m_line;
        if (++m_lines == pageLines) {
            // The form feed comes after the closing border, and the zero count makes the next row
            // draw a new heading, even in the middle of a wrapped name.
            m_out << "└──────┴──┴" << rule() << "┘\n\f";
            m_lines = 0;
        }
    }

    // The name in pieces of at most nameColumn characters, broken at spaces.
    void entry(std::string_view code, std::string_view contr, std::string_view name)
    {
        bool first = true;
        // An empty name writes no row at all, so its code would not appear either.
        while (!name.empty()) {
            const std::size_t cut = firstPieceOf(name);
            row(first ? code : "", first ? contr : "", name.substr(0, cut));
            first = false;
            // Skips the space at the cut as well. The last piece has no space after it, hence the
            // minimum.
            name.remove_prefix(std::min(name.size(), cut + 1));
        }
    }

    // To be called once, after the last row. With a count of 0 there is nothing to close: either
    // no row was written or the last one filled its page.
    void finish()
    {
        if (m_lines != 0)
            m_out << "└──────┴──┴" << rule() << "┘\n";
    }

private:
    // Built by repetition because "─" takes three bytes in UTF-8 and cannot be a fill character.
    static std::string rule()
    {
        std::string line;
        for (std::size_t i = 0; i < nameColumn; ++i)
            line += "─";
        return line;
    }

    void pageTop()
    {
        m_out << "┌──────┬──┬" << rule() << "┐\n";
        // The title has 19 characters: 16 + 19 + 15 fills the column of 50. The row of numbers
        // below adds up likewise, 24 + 1 + 25.
        m_out << "│ Код  │КЧ│" << std::string(16, ' ') << "Наименование услуги" << std::string(nameColumn - 35, ' ') << "│\n";
        m_out << "├──────┼──┼" << rule() << "┤\n";
        m_out << "│  1   │2 │" << std::string(24, ' ') << '3' << std::string(nameColumn - 25, ' ') << "│\n";
        m_out << "├──────┼──┼" << rule() << "┤\n";
        m_lines = 5;
    }

    std::ostream &m_out;
    std::string m_line;
    int m_lines = 0;
};

} // namespace

namespace {

// The entries of the generated texts: codes 000000, 000001, ..., so that every entry's group and
// section come before it, and names of minGeneratedNameBytes to maxGeneratedNameBytes bytes.
std::vector<GeneratedEntry> generatedEntries(int rows, unsigned seed)
{
    // Row numbers serve as codes here, so the limit also has to keep them within six digits.
    if (rows < 0 || rows > maxGeneratedRows)
        throw std::invalid_argument("the number of rows must be from 0 to " + std::to_string(maxGeneratedRows));
    std::vector<GeneratedEntry> entries;
    entries.reserve(static_cast<std::size_t>(rows));
    Random random(seed);
    std::string piece;
    char code[6];
    for (int row = 0; row < rows; ++row) {
        formatCode(row, code);
        GeneratedEntry entry;
        entry.code.assign(code, sizeof code);
        entry.contr = std::to_string(controlNumber(entry.code));
        makeName(random, maxGeneratedNameBytes, entry.name, piece);
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

std::vector<GeneratedEntry> writePublishedText(std::ostream &out, int rows, unsigned seed)
{
    std::vector<GeneratedEntry> entries = generatedEntries(rows, seed);
    PublishedTextWriter writer(out);
    for (std::size_t row = 0; row < entries.size(); ++row) {
        const GeneratedEntry &entry = entries[row];
        writer.entry(entry.code, entry.contr, entry.name);
        // After entries 97, 194 and so on, a note on two rows follows the name directly, ahead of
        // the blank row that ends the entry.
        if (row % 97 == 96) {
            writer.row("", "", "(в ред. Изменения N 5/99, утв.");
            writer.row("", "", "Госстандартом РФ 05.03.1999)");
        }
        writer.row("", "", "");
    }
    writer.finish();
    return entries;
}

// Turns UTF-8 into a single-byte encoding. The input must be well-formed, because lengths are
// taken from lead bytes without a check. The reverse table is rebuilt on every call that converts,
// so a few large texts cost less than many small ones.
std::string encodeText(std::string_view utf8, TextEncoding to)
{
    if (to == TextEncoding::Utf8)
        return std::string(utf8);
    // The reverse of the import's own table: the byte of each character the table holds, by
    // the character's code point.
    std::map<std::uint32_t, char> byteOf;
    // A zero means "not here"; it cannot be mistaken for a real entry, since only bytes from 0x80
    // up are stored.
    std::array<char, 0x460> byteBelow460{}; // the common case: Latin-1 signs and Cyrillic letters
    // Joins the payload bits of one character: "Я" is D0 AF, so 0x10 shifted by six, plus 0x2F,
    // gives 0x42F.
    const auto codePoint = [](std::string_view character) {
        const auto lead = static_cast<unsigned char>(character[0]);
        std::uint32_t point = character.size() == 1 ? lead : character.size() == 2 ? lead & 0x1F : character.size() == 3 ? lead & 0x0F : lead & 0x07;
        for (std::size_t i = 1; i < character.size(); ++i)
            point = (point << 6) | (static_cast<unsigned char>(character[i]) & 0x3F);
        return point;
    };
    // Only the upper half is needed, because the loop below copies ASCII unchanged.
    for (int b = 0x80; b <= 0xFF; ++b) {
        std::string character;
        if (decodeToUtf8(std::string(1, static_cast<char>(b)), to, character))
            continue;
        const std::uint32_t point = codePoint(character);
        byteOf[point] = static_cast<char>(b);
        if (point < byteBelow460.size())
            byteBelow460[point] = static_cast<char>(b);
    }
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (length == 1) {
            out += utf8[i++];
            continue;
        }
        const std::string_view character = utf8.substr(i, length);
        const std::uint32_t point = codePoint(character);
        char byte = point < byteBelow460.size() ? byteBelow460[point] : '\0';
        // Characters beyond the array, such as "№" (U+2116), are found in the map. One that is
        // missing there too raises an error instead of being replaced, so the output never differs
        // silently from the input.
        if (byte == '\0') {
            const auto found = byteOf.find(point);
            if (found == byteOf.end())
                throw std::invalid_argument("no " + std::string(encodingName(to)) + " byte for " + std::string(character));
            byte = found->second;
        }
        out += byte;
        i += length;
    }
    return out;
}

namespace {

constexpr int pageTableEntries = 50;

// A saved web page as sites of classifiers serve one, in pieces of the page's UTF-8 text that
// go out in the page's encoding.
class SavedPageWriter final
{
public:
    SavedPageWriter(std::ostream &out, TextEncoding encoding) : m_out(out), m_encoding(encoding) {}

    void head()
    {
        m_text += "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n";
        // The declared charset must match the encoding that flush() converts to, or a reader would
        // decode the page wrongly.
        if (m_encoding == TextEncoding::Utf8)
            m_text += "<meta charset=\"utf-8\">\n";
        else
            m_text += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + std::string(encodingName(m_encoding)) + "\">\n";
        // The script holds table tags inside a string, and the menu is a table whose row has three
        // cells, just as an entry's row has. The footer written by finish() has three as well.
        m_text += "<title>ОКУН. Общероссийский классификатор услуг населению</title>\n"
                  "<style>table.okun td { vertical-align: top; padding: 2px 4px; } .menu a { color: #036; }</style>\n"
                  "<script>var rows = document.getElementsByTagName('tr'); if (rows.length < 2) document.write('<table><tr><td>');</script>\n"
                  "</head>\n<body>\n"
                  "<table class=\"menu\"><tr><td><a href=\"/\">Главная</a></td><td><a href=\"/docs/\">Документы</a></td>"
                  "<td><a href=\"/search/\">Поиск</a></td></tr></table>\n"
                  "<h1>Общероссийский классификатор услуг населению</h1>\n"
                  "<p>Принят и введён в действие постановлением Госстандарта России.</p>\n";
    }

    // Each table holds pageTableEntries entries under the column titles and their numbers, as a
    // document broken into pages; a name longer than a column goes on after a <br> or, in every
    // third such entry, on rows of its own with the first two cells empty.
    void entry(std::size_t index, const GeneratedEntry &entry)
    {
        // Index must count up from 0 without gaps, because tables open and close on multiples of
        // 50. At index 50 the first table is closed and the page number 2 is written.
        if (index % pageTableEntries == 0) {
            if (index != 0)
                m_text += "</table>\n<p class=\"page\" align=\"right\">- " + std::to_string(index / pageTableEntries + 1) + " -</p>\n";
            m_text += "<table class=\"okun\" border=\"1\" cellspacing=\"0\">\n"
                      "<tr><th>Код</th><th>КЧ</th><th>Наименование услуги</th></tr>\n"
                      "<tr><td align=\"center\">1</td><td align=\"center\">2</td><td align=\"center\">3</td></tr>\n";
        }
        std::string_view name = entry.name;
        // The counter moves only for names that need wrapping, because && stops at a shorter one;
        // wrapped names 3, 6, 9 and so on are split into rows.
        const bool rows = firstPieceOf(name) < name.size() && ++m_wrapped % 3 == 0;
        m_text += "<tr>\n<td class=\"code\">" + entry.code + "</td>\n<td class=\"kch\">" + entry.contr + "</td>\n<td>";
        for (bool first = true; !name.empty(); first = false) {
            if (!first)
                m_text += rows ? "</td>\n</tr>\n<tr>\n<td></td>\n<td></td>\n<td>" : "<br>\n";
            const std::size_t cut = firstPieceOf(name);
            m_text += name.substr(0, cut);
            name.remove_prefix(std::min(name.size(), cut + 1));
        }
        m_text += "</td>\n</tr>\n";
        // Checked only between whole entries, so a flush never cuts a character in half before
        // encodeText sees it.
        if (m_text.size() >= flushBytes)
            flush();
    }

    // Without entries no table was opened, so there is none to close.
    void finish(bool anyEntry)
    {
        if (anyEntry)
            m_text += "</table>\n";
        m_text += "<table class=\"footer\"><tr><td>&copy; 2003&ndash;2026</td><td>Справочная система</td>"
                  "<td>Все права защищены</td></tr></table>\n</body>\n</html>\n";
        // Writes whatever is still below the flush threshold; without this call the end of the
        // page, or all of a small one, would be lost.
        flush();
    }

private:
    static constexpr std::size_t flushBytes = std::size_t(1) << 20;

    void flush()
    {
        // UTF-8 goes out as it is. Gathering about a megabyte first spreads the cost of
        // encodeText's table over many entries.
        m_out << (m_encoding == TextEncoding::Utf8 ? m_text : encodeText(m_text, m_encoding));
        m_text.clear();
    }

    std::ostream &m_out;
    TextEncoding m_encoding;
    std::string m_text;
    int m_wrapped = 0;
};

} // namespace

std::vector<GeneratedEntry> writeSavedPage(std::ostream &out, int rows, unsigned seed, TextEncoding encoding)
{
    // Refused before anything is generated or written, so the stream stays untouched.
    if (encoding != TextEncoding::Utf8 && encoding != TextEncoding::Windows1251)
        throw std::invalid_argument("a generated page is in utf-8 or windows-1251, not " + std::string(encodingName(encoding)));
    std::vector<GeneratedEntry> entries = generatedEntries(rows, seed);
    SavedPageWriter writer(out, encoding);
    writer.head();
    for (std::size_t i = 0; i < entries.size(); ++i)
        writer.entry(i, entries[i]);
    writer.finish(!entries.empty());
    return entries;
}
