/*
 * Derives the title by string searches alone, without touching the file system.
 */
#include "program/app_title.h"

#include <algorithm>

QString applicationTitle(const QString& executablePath) {
    // With no separator both give -1, so the name starts at 0.
    const qsizetype separator = std::max(executablePath.lastIndexOf('/'), executablePath.lastIndexOf('\\'));
    const QString name = executablePath.mid(separator + 1);
    const QString title = name.left(name.indexOf('.'));  // all of it when there is no "."
    // A surrogate pair is one character in two units; both stay unlowered.
    const qsizetype first = !title.isEmpty() && title[0].isHighSurrogate() ? 2 : 1;
    return title.left(first) + title.mid(first).toLower();
}
