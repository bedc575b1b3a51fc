/*
 * Turns the import's errors, problems and changes into the Russian text the user reads. Failures
 * become whole sentences, chosen by the error's kind and the step that failed, and mostly end in
 * what to do next; problems become shorter phrases. Amendment problems that a classifier's entry
 * can have too go through sourceProblemText(), so both read alike. Paths have their own pair of
 * conversions, apart from the other strings.
 */
#include "ui/import/importmessages.h"

#include "import/entrychecks.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <utility>

namespace {

// A whole sentence, so the text before it has to end with a full stop and a space.
const QString openAgain = QStringLiteral("Выберите другой файл кнопкой «Открыть…».");

// The button that writes again after a failure, as the step that failed is named.
QString writeAgainFor(ImportStep step)
{
    // Begins in lower case because it finishes a sentence that the caller leaves open after "и" or
    // a comma. Any step but Amending gets the load button.
    return step == ImportStep::Amending ? QStringLiteral("нажмите «Применить изменения» ещё раз.")
                                        : QStringLiteral("нажмите «Загрузить» ещё раз.");
}

QString quoted(const QString &text)
{
    return u'«' + text + u'»';
}

// The system's or the engine's own words, when the error carries them.
QString because(const ImportError &error)
{
    // The space before the bracket belongs to the result, so a message without details has no gap
    // there.
    return error.detail().empty() ? QString() : QStringLiteral(" (%1)").arg(QString::fromStdString(error.detail()));
}

QString fromInput(const std::string &text)
{
    // The bytes are taken as UTF-8; invalid ones show as replacement characters instead of
    // failing.
    return QString::fromStdString(text);
}

// "байт" after most numbers, "байта" after 2, 3, 4, 22, ...
QString bytesWord(std::size_t n)
{
    // The hundreds test takes out 12, 13 and 14: 22 gives "байта", while 12 and 112 give "байт"
    // though they also end in 2.
    return n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14) ? QStringLiteral("байта") : QStringLiteral("байт");
}

QString atLine(const ImportError &error)
{
    return error.line() == 0 ? QString() : QStringLiteral(", строка %1").arg(error.line());
}

QString unreadable(const QString &path, const ImportError &error)
{
    // The disk is asked now, after the failure, to tell a missing file or a folder from a file
    // that cannot be read. An empty path skips the first answer, which would name no file.
    const QFileInfo file(path);
    if (!path.isEmpty() && !file.exists())
        return QStringLiteral("Файла %1 нет. ").arg(quoted(path)) + openAgain;
    if (file.isDir())
        return QStringLiteral("%1 — папка, а не файл. ").arg(quoted(path)) + openAgain;
    // Both values go in through one arg() call, which replaces the markers in a single pass. In
    // chained calls a "%2" inside the file's name would be taken for a marker.
    return QStringLiteral("Файл %1 не читается%2. Проверьте права на него или выберите другой файл кнопкой «Открыть…».")
        .arg(quoted(path), because(error));
}

} // namespace

// Not QFile's names on Windows: those are in the 8-bit code page, which cannot hold every name.
QString pathFromImport(const std::string &path)
{
#ifdef _WIN32
    return QString::fromStdString(path);
#else
    // A name's bytes are in the system's file name encoding, which need not be UTF-8; encodeName()
    // in pathForImport() is the way back.
    return QFile::decodeName(QByteArray::fromStdString(path));
#endif
}

std::string pathForImport(const QString &path)
{
#ifdef _WIN32
    return path.toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

QString importFailureText(const ImportError &error, ImportStep step)
{
    // What the path names depends on the kind: the input for reading errors, a folder for NoFolder
    // and FolderNotWritable, the SQLite library for NoEngine, and otherwise the target.
    const QString path = pathFromImport(error.path());
    const QString writeAgain = writeAgainFor(step);
    using Kind = ImportError::Kind;
    // There is no default, so a compiler that checks enum switches can point out a new kind. Until
    // it has a case, its text is what() below.
    switch (error.kind()) {
    case Kind::InputUnreadable:
        return unreadable(path, error);
    case Kind::InputTooLarge:
        return QStringLiteral("Файл %1 слишком велик для классификатора: читаются файлы до 1 ГиБ. ").arg(quoted(path))
            + openAgain;
    case Kind::NotText:
        return QStringLiteral("Файл %1 не похож на текст в выбранной кодировке%2%3. Выберите другую кодировку в "
                              "списке «Кодировка» или другой файл кнопкой «Открыть…».")
            .arg(quoted(path), atLine(error), because(error));
    case Kind::Empty:
        return QStringLiteral("Файл %1 пуст. ").arg(quoted(path)) + openAgain;
    case Kind::NoEntries:
        return QStringLiteral("В файле %1 нет ни одной записи классификатора. Выберите другую кодировку в списке "
                              "«Кодировка» или другой файл кнопкой «Открыть…».")
            .arg(quoted(path));
    case Kind::BadInput:
        return QStringLiteral("Чтение файла %1 остановилось%2%3. Исправьте файл и откройте его снова кнопкой «Открыть…».")
            .arg(quoted(path), atLine(error), error.detail().empty() ? QString() : QStringLiteral(": ") + QString::fromStdString(error.detail()));
    case Kind::TargetIsFolder:
        return QStringLiteral("На месте справочника %1 — папка. Уберите её и ").arg(quoted(path)) + writeAgain;
    case Kind::TargetExists:
        return QStringLiteral("Справочник %1 появился, пока шла запись, и остался как был. Чтобы заменить его, ")
                   .arg(quoted(path))
            + writeAgain;
    case Kind::NoFolder:
        return QStringLiteral("Папки %1 нет. Создайте её и ").arg(quoted(path)) + writeAgain;
    case Kind::FolderNotWritable:
        return QStringLiteral("В папку %1 нельзя записать%2. Дайте право записи в неё и ").arg(quoted(path), because(error))
            + writeAgain;
    case Kind::DiskFull:
        return QStringLiteral("Для справочника %1 не хватило места на диске; прежний справочник остался как был. "
                              "Освободите место и ")
                   .arg(quoted(path))
            + writeAgain;
    case Kind::TargetBusy:
        return QStringLiteral("Справочник открыт в программе просмотра: закройте её и ") + writeAgain;
    case Kind::NoEngine:
        return QStringLiteral("Нет библиотеки SQLite %1%2, без неё справочник не записать. Установите программу "
                              "заново и ")
                   .arg(quoted(path), because(error))
            + writeAgain;
    case Kind::WriteFailed:
        return QStringLiteral("Справочник %1 записать не удалось%2; прежний справочник остался как был. Чтобы "
                              "попробовать снова, ")
                   .arg(quoted(path), because(error))
            + writeAgain;
    // The one kind where the step changes more than the button's name. A stopped reading asks for
    // the file to be opened again; the other two name the target that stayed as it was.
    case Kind::Stopped:
        if (step == ImportStep::Reading)
            return QStringLiteral("Чтение остановлено кнопкой «Отмена». Откройте файл снова кнопкой «Открыть…».");
        if (step == ImportStep::Amending)
            return QStringLiteral("Применение изменений остановлено кнопкой «Отмена»; справочник %1 остался как был. "
                                  "Чтобы применить их, ")
                       .arg(quoted(path))
                + writeAgain;
        return QStringLiteral("Запись остановлена кнопкой «Отмена»; справочник %1 остался как был. Чтобы записать "
                              "его, ")
                   .arg(quoted(path))
            + writeAgain;
    }
    return QString::fromStdString(error.what());
}

QString pastedFailureText(const ImportError &error, bool html)
{
    const QString pasteAgain = QStringLiteral("Скопируйте классификатор снова и нажмите «Вставить».");
    using Kind = ImportError::Kind;
    // Pasted text has no path, so nothing here names a file. Kinds without a case, such as the
    // writing ones, give a null string, and the caller has to be ready for it.
    switch (error.kind()) {
    case Kind::InputTooLarge:
        return QStringLiteral("Текст в буфере обмена слишком велик для классификатора: читаются тексты до 1 ГиБ.");
    case Kind::NotText:
        return QStringLiteral("Текст из буфера обмена не читается в выбранной кодировке%1%2. Выберите другую кодировку в "
                              "списке «Кодировка».")
            .arg(atLine(error), because(error));
    case Kind::Empty:
        return QStringLiteral("Текст в буфере обмена пуст. ") + pasteAgain;
    case Kind::NoEntries:
        if (html)
            return QStringLiteral("В разметке веб-страницы (HTML) из буфера обмена нет ни одной записи классификатора: ни "
                                  "одна строка её таблиц не начинается с кода. Скопируйте строки таблицы классификатора и "
                                  "нажмите «Вставить» снова.");
        // pasteAgain is a sentence of its own; its first letter is made small so that it can go on
        // after "или".
        return QStringLiteral("В тексте из буфера обмена нет ни одной записи классификатора. Выберите другую кодировку в "
                              "списке «Кодировка» или ")
            + pasteAgain.left(1).toLower() + pasteAgain.mid(1);
    case Kind::BadInput:
        return QStringLiteral("Чтение текста из буфера обмена остановилось%1%2. ")
                   .arg(atLine(error), error.detail().empty() ? QString() : QStringLiteral(": ") + QString::fromStdString(error.detail()))
            + pasteAgain;
    case Kind::Stopped:
        return QStringLiteral("Чтение остановлено кнопкой «Отмена». Вставьте текст снова кнопкой «Вставить».");
    default:
        return {};
    }
}

QString sourceProblemText(const SourceProblem &problem, SourceForm form)
{
    const QString code = fromInput(problem.code);
    using Kind = SourceProblem::Kind;
    switch (problem.kind) {
    case Kind::CodeNotSixDigits:
        return QStringLiteral("код %1 — не шесть цифр").arg(quoted(code));
    case Kind::CodeRepeated:
        // For SQL input otherLine is told as a record's number and the byte is left out. In other
        // forms a nonzero otherColumn adds the place within the line: "в строке 1, байт 40".
        if (form != SourceForm::Sql && problem.otherColumn != 0)
            return QStringLiteral("код %1 уже есть в строке %2, байт %3").arg(code).arg(problem.otherLine).arg(problem.otherColumn);
        return (form == SourceForm::Sql ? QStringLiteral("код %1 уже есть в записи %2") : QStringLiteral("код %1 уже есть в строке %2"))
            .arg(code)
            .arg(problem.otherLine);
    case Kind::NoControlNumber:
        return QStringLiteral("у %1 нет контрольного числа; по коду должно быть %2").arg(code, fromInput(problem.expected));
    case Kind::WrongControlNumber:
        return QStringLiteral("контрольное число %1 — %2, по коду должно быть %3")
            .arg(code, quoted(fromInput(problem.found)), fromInput(problem.expected));
    case Kind::NoName:
        return QStringLiteral("у %1 нет наименования").arg(code);
    // The noun follows the number: 262 gives "262 байта", 260 gives "260 байт".
    case Kind::NameTooLong:
        return QStringLiteral("наименование %1 длиной %2 %3; справочник покажет только первые %4")
            .arg(code)
            .arg(problem.bytes)
            .arg(bytesWord(problem.bytes))
            .arg(maxNameBytes);
    case Kind::NoSection:
        return QStringLiteral("%1 без раздела %2").arg(code, fromInput(problem.other));
    case Kind::NoGroup:
        return QStringLiteral("%1 без своей группы %2").arg(code, fromInput(problem.other));
    case Kind::ControlNumberWithoutCode:
        return QStringLiteral("контрольное число %1 без кода").arg(quoted(fromInput(problem.found)));
    case Kind::TextOutsideEntries:
        return QStringLiteral("текст вне записей: %1").arg(quoted(fromInput(problem.found)));
    case Kind::QuoteNotClosed:
        return QStringLiteral("кавычки не закрыты");
    case Kind::HeaderNotTitles:
        return QStringLiteral("заголовки не называют столбцы кода, КЧ и наименования; столбцы читаются как код, "
                              "контрольное число, наименование");
    // Only too many fields bring the hint about a separator: 4 where 3 are expected gets it, 2
    // does not.
    case Kind::WrongFieldCount:
        return QStringLiteral("полей: %1, а должно быть %2%3")
            .arg(problem.fields)
            .arg(problem.expectedFields)
            .arg(problem.fields > problem.expectedFields ? QStringLiteral(" (разделитель в наименовании без кавычек?)")
                                                         : QString());
    }
    return fromInput(problem.message);
}

namespace {

QString rubricLetter(Rubric rubric)
{
    return rubric == Rubric::Annul ? QStringLiteral("А") : rubric == Rubric::Include ? QStringLiteral("В") : QStringLiteral("И");
}

// The problems that an amendment's row shares with a classifier's entry.
using EntryKind = SourceProblem::Kind;
using RowKind = AmendmentProblem::Kind;
// Kinds listed here are answered by the loop in amendmentProblemText() and do not reach its
// switch. CodeRepeated and WrongFieldCount exist on both sides but are worded differently for
// amendments, so they stay out. The size has to match the list: a larger one would add zero pairs,
// which could match a real kind.
constexpr std::array<std::pair<RowKind, EntryKind>, 8> entryKinds{{
    {RowKind::QuoteNotClosed, EntryKind::QuoteNotClosed}, {RowKind::CodeNotSixDigits, EntryKind::CodeNotSixDigits},
    {RowKind::NoControlNumber, EntryKind::NoControlNumber}, {RowKind::WrongControlNumber, EntryKind::WrongControlNumber},
    {RowKind::NoName, EntryKind::NoName}, {RowKind::NameTooLong, EntryKind::NameTooLong},
    {RowKind::NoSection, EntryKind::NoSection}, {RowKind::NoGroup, EntryKind::NoGroup},
}};

// A problem that an amendment's row shares with a classifier's entry, in the words of the entry's.
QString asEntryProblem(const AmendmentProblem &problem, SourceProblem::Kind kind)
{
    SourceProblem entry;
    entry.kind = kind;
    entry.code = problem.code;
    // A row has a single value, and the kind decides where sourceProblemText() looks for it: a
    // wrong control number is read from found, a missing section or group from other. Filling both
    // serves either.
    entry.found = problem.value;
    entry.other = problem.value;
    entry.expected = problem.expected;
    entry.bytes = problem.count;
    // The form makes no difference here: only CodeRepeated looks at it, and that kind is not in
    // entryKinds.
    return sourceProblemText(entry, SourceForm::Delimited);
}

} // namespace

QString amendmentProblemText(const AmendmentProblem &problem)
{
    const QString code = fromInput(problem.code);
    const QString value = fromInput(problem.value);
    using Kind = AmendmentProblem::Kind;
    for (const auto &[kind, entryKind] : entryKinds) {
        if (problem.kind == kind)
            return asEntryProblem(problem, entryKind);
    }
    switch (problem.kind) {
    case Kind::UnknownRubric:
        return QStringLiteral("рубрика %1 — не А, не В и не И").arg(quoted(value));
    case Kind::NoRubric:
        return QStringLiteral("у строки с кодом %1 нет рубрики").arg(quoted(code));
    case Kind::WrongFieldCount:
        return QStringLiteral("полей: %1, а должно быть 4").arg(problem.count);
    case Kind::CodeRepeated:
        return QStringLiteral("%1 уже изменён в строке %2").arg(code).arg(problem.otherLine);
    case Kind::CodeThere:
        return QStringLiteral("В %1: такой код в справочнике уже есть").arg(code);
    case Kind::CodeNotThere:
        return QStringLiteral("%1: такого кода в справочнике нет").arg(code);
    // The place of default among the labels does not matter: the two cases after it are still
    // chosen, and only a kind without a case goes on to the message below.
    default:
        break;
    case Kind::KeepsEntries:
        return QStringLiteral("А %1: под ним остаётся %2").arg(code, value);
    case Kind::AppliedBefore:
        return QStringLiteral("изменение %1 к этому справочнику уже применено").arg(value);
    }
    return fromInput(problem.message);
}

QString amendmentChangeText(const AmendmentChange &change)
{
    // All rubrics share this start, as in "В 123456: "; an inclusion then adds the new name, an
    // annulment the old one, and a change both, with an arrow between them.
    QString text = rubricLetter(change.rubric) + u' ' + fromInput(change.code) + QStringLiteral(": ");
    switch (change.rubric) {
    case Rubric::Annul:
        // An empty old name is taken to mean that the code is not in the database, and the text
        // says so instead of leaving a blank.
        return text + (change.oldName.empty() ? QStringLiteral("(нет в справочнике)") : fromInput(change.oldName));
    case Rubric::Include:
        return text + fromInput(change.newName);
    case Rubric::Change:
        break;
    }
    return text + (change.oldName.empty() ? QStringLiteral("(нет в справочнике)") : fromInput(change.oldName))
        + QStringLiteral(" → ") + fromInput(change.newName);
}
