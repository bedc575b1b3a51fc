/*
 * Judges by the problem count and the paths alone; the first failed check is the answer, so later
 * ones go unreported.
 */
#include "ui/import/writepolicy.h"

#include <QFileInfo>

WriteRefusal writeRefusal(const ImportPlaces &places, std::size_t problems, bool acceptProblems)
{
    if (problems != 0 && !acceptProblems)
        return WriteRefusal::Problems;
    if (places.database.isEmpty())
        return WriteRefusal::NoTarget;
    if (isInstalledDemo(places, places.database))
        return WriteRefusal::InstalledDemo;
    return WriteRefusal::None;
}

bool replacesClassifier(const QString &database)
{
    const QFileInfo target(database);
    // A folder at that path exists but does not count as something to replace.
    return target.exists() && !target.isDir();
}
