#pragma once

// Where the import window writes the classifier and which viewer it starts on the result. The
// window writes only where the viewer that came with it looks: on Linux the user's own folder,
// which the installed launcher opens when it holds BASE/okun.db; on Windows BASE\ in the folder
// that the viewer's shortcut starts it in: the installed copy's data folder, or beside the program.
#include <QString>
#include <QStringList>

struct ImportPlaces
{
    QString database;        // the file written, …/BASE/okun.db; empty when no place is known
    QString engineTarget;    // where the engine link made beside a new database leads; empty: none is made
    QString viewer;          // the program that «Открыть справочник» starts
    QString viewerFolder;    // its working folder, the one that holds BASE/
    QString installedFolder; // the demo's run folder installed with the program, never written; empty: none
};

// The places for the program that lives in `programFolder`.
[[nodiscard]] ImportPlaces defaultImportPlaces(const QString &programFolder);

// The places on Windows: BASE\ in the data folder that the setup program's note beside an
// installed copy names (platform::installedDataFolder), where the viewer's shortcut starts it;
// without one, as in a copy unpacked from the zip, BASE\ beside the program. Either way the
// viewer is the one beside the program, started in the folder that holds BASE\.
[[nodiscard]] ImportPlaces windowsImportPlaces(const QString &programFolder, const QString &dataFolder);

// The same places with the database put elsewhere; the viewer then starts in the folder that
// holds the database's folder.
[[nodiscard]] ImportPlaces importPlacesFor(const QString &database, const QString &programFolder);

// Whether `database` lies in the installed demo's folder of `places`.
[[nodiscard]] bool isInstalledDemo(const ImportPlaces &places, const QString &database);

struct ImportArguments
{
    ImportPlaces places;
    QString input; // the file to read at once; empty: none
};

// The command line without the program's name: [--target=DATABASE] [INPUT]. The environment's
// OKUN_IMPORT_TARGET stands for a --target that is not given. Throws std::runtime_error with
// the user's message for anything else.
[[nodiscard]] ImportArguments parseImportArguments(const QStringList &arguments, const QString &programFolder);
