/*
 * Works out, from the program's folder and an optional target, which database the import writes,
 * which viewer is started on the result and in which folder. A target from the command line or the
 * environment goes straight to importPlacesFor; without one the platform's default place is found
 * first and then handed to the same function, which fills the struct. isInstalledDemo later judges
 * a database against those places by canonical paths, so it touches the disk.
 */
#include "ui/import/importplaces.h"

#include "data/platform.h"
#include "import/importsession.h"
#include "import/installedlayout.h"

#include "okunlayout.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace {

#ifdef _WIN32
const QString viewerName = QStringLiteral("okun.exe");
#else
const QString viewerName = QStringLiteral("okun");
#endif
// The classifier and the engine in a run folder, as Qt writes paths on every system.
const QString databaseLocation = QStringLiteral(OKUN_BASE_DIR "/" OKUN_DATABASE_FILE);
const QString engineLocation = QStringLiteral(OKUN_BASE_DIR "/" OKUN_ENGINE_FILE);

QString installedFolderFor(const QString &programFolder)
{
    return QString::fromStdString(installedRunFolder(programFolder.toStdString()));
}

#ifndef _WIN32
// Where the installed demo's engine link leads; without an installed demo, the engine beside
// the program, as the build's run folder holds it. Windows links none: the setup program puts
// the engine into the data folder.
QString engineTargetFor(const QString &programFolder, const QString &installedFolder)
{
    if (!installedFolder.isEmpty()) {
        // An empty answer here is not an error: the search goes on with the engine beside the
        // program.
        const std::string target = engineLinkTarget(QString(installedFolder + u'/' + engineLocation).toStdString());
        if (!target.empty())
            return QString::fromStdString(target);
    }
    const QFileInfo beside(programFolder + u'/' + engineLocation);
    return beside.exists() ? beside.absoluteFilePath() : QString();
}
#endif

QString holderOf(const QString &database)
{
    // The inner call drops the file's name, the outer one the folder's: /home/u/BASE/okun.db gives
    // /home/u/BASE and then /home/u.
    return QFileInfo(QFileInfo(database).absolutePath()).absolutePath();
}

} // namespace

ImportPlaces defaultImportPlaces(const QString &programFolder)
{
#ifdef _WIN32
    return windowsImportPlaces(programFolder, QString::fromStdString(platform::installedDataFolder()));
#else
    const QString folder = QString::fromStdString(userClassifierFolder());
    // Without a user folder the database stays empty, which means that no place is known; the
    // viewer and the demo's folder are filled all the same.
    if (folder.isEmpty()) {
        ImportPlaces places = importPlacesFor(QString(), programFolder);
        places.viewerFolder.clear();
        return places;
    }
    return importPlacesFor(QDir::cleanPath(folder + u'/' + databaseLocation), programFolder);
#endif
}

ImportPlaces windowsImportPlaces(const QString &programFolder, const QString &dataFolder)
{
    // An empty data folder falls back to the program's own. Separators become '/' first, because
    // the location joined below is written with it.
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(dataFolder.isEmpty() ? programFolder : dataFolder));
    ImportPlaces places = importPlacesFor(folder + u'/' + databaseLocation, programFolder);
    // Written out with .exe, since this function is compiled on every system and viewerName has
    // the suffix on Windows only.
    places.viewer = QDir::cleanPath(programFolder + QStringLiteral("/okun.exe"));
    return places;
}

ImportPlaces importPlacesFor(const QString &database, const QString &programFolder)
{
    ImportPlaces places;
    places.installedFolder = installedFolderFor(programFolder);
    // A folder that is named but not there counts as no demo, so isInstalledDemo need only ask
    // whether the string is empty.
    if (!places.installedFolder.isEmpty() && !QFileInfo(places.installedFolder).isDir())
        places.installedFolder.clear();
#ifndef _WIN32
    places.engineTarget = engineTargetFor(programFolder, places.installedFolder);
#endif
    places.viewer = QDir::cleanPath(programFolder + u'/' + viewerName);
    if (!database.isEmpty()) {
        // Made absolute before the viewer's folder is derived from it, so a relative --target is
        // resolved against the current folder once and both fields agree.
        places.database = QFileInfo(database).absoluteFilePath();
        places.viewerFolder = holderOf(places.database);
    }
    return places;
}

bool isInstalledDemo(const ImportPlaces &places, const QString &database)
{
    if (places.installedFolder.isEmpty() || database.isEmpty())
        return false;
    // Compared as the system finds them, so that a link or ".." on the way does not hide the
    // folder; a folder not made yet is judged by the nearest one above it that exists.
    const QString installed = QFileInfo(places.installedFolder).canonicalFilePath();
    QFileInfo folder(QFileInfo(database).absolutePath());
    // With only /a on the disk, /a/b/BASE/okun.db is tried as /a/b/BASE, then /a/b, and judged by
    // /a. The root is its own parent, which ends the climb when nothing is found.
    while (!folder.exists()) {
        const QString above = folder.absolutePath();
        if (above == folder.absoluteFilePath())
            return false;
        folder.setFile(above);
    }
    const QString existing = folder.canonicalFilePath();
    // The added slash keeps a neighbour such as /opt/okun2 from passing as a part of /opt/okun.
    return !installed.isEmpty() && (existing == installed || existing.startsWith(installed + u'/'));
}

ImportArguments parseImportArguments(const QStringList &arguments, const QString &programFolder)
{
    const QString targetOption = QStringLiteral("--target=");
    // The environment's value is only the start: a --target in the arguments overwrites it, and
    // the last one given wins.
    QString target = qEnvironmentVariable("OKUN_IMPORT_TARGET");
    ImportArguments result;
    bool optionsEnd = false;
    for (const QString &argument : arguments) {
        if (!optionsEnd && argument == QStringLiteral("--")) {
            optionsEnd = true;
        } else if (!optionsEnd && argument.startsWith(targetOption)) {
            target = argument.mid(targetOption.size());
            if (target.isEmpty())
                throw std::runtime_error("Параметр --target= не называет файл справочника");
        } else if (!optionsEnd && argument.startsWith(u'-') && argument.size() > 1) {
            // A lone "-" is no option and passes as the input's name; after "--" so does a name
            // that starts with a dash.
            throw std::runtime_error("Неизвестный параметр " + argument.toStdString()
                                     + ". Запуск: okunimport [--target=ФАЙЛ_СПРАВОЧНИКА] [ФАЙЛ_КЛАССИФИКАТОРА]");
        } else if (result.input.isEmpty()) {
            result.input = argument;
        } else {
            throw std::runtime_error("Откройте один файл классификатора, а не несколько: " + argument.toStdString());
        }
    }
    result.places = target.isEmpty() ? defaultImportPlaces(programFolder) : importPlacesFor(target, programFolder);
    return result;
}
