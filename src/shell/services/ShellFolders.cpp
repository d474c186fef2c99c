/*
 * Works out the data and resource paths anew on each call, keeping only the override text between
 * calls. Resource lookups build on one another, from program folder to "Resources" to sub-folder
 * to file, so an empty answer at one step makes the later ones empty too.
 */
#include "shell/services/ShellFolders.h"

#include "foundation/base/AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// A static inside the function is made on first use, so the override can be set without depending
// on the construction order of global objects.
static QString& ProgramDirOverride()
{
    static QString dir;
    return dir;
}

void SetProgramDirOverride(const QString& Dir) { ProgramDirOverride() = Dir; }

QString GetAppDataDir()
{
    const QString dir = QDir(GetLocalAppDataFolder()).filePath(QStringLiteral("Brimcote/Corvane"));
    QDir().mkpath(dir);
    return dir;
}

QString GetCutterListFile() { return QDir(GetAppDataDir()).filePath(QStringLiteral("KestoCutterList.ini")); }
QString GetSettingsFile() { return QDir(GetAppDataDir()).filePath(QStringLiteral("CorvaneSettings.ini")); }
QString GetPrefsFile() { return QDir(GetAppDataDir()).filePath(QStringLiteral("KVRPreferences.ini")); }

QString GetResourceDir()
{
    // Without an override the application object must already exist, because applicationDirPath
    // relies on it.
    const QString base = ProgramDirOverride().isEmpty() ? QCoreApplication::applicationDirPath() : ProgramDirOverride();
    const QString dir = QDir(base).filePath(QStringLiteral("Resources"));
    return QFileInfo(dir).isDir() ? dir : QString();
}

QString GetResourceSubDir(const QString& SubDir)
{
    const QString root = GetResourceDir();
    if (root.isEmpty())
        return QString();
    QString rel = SubDir;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString dir = QDir(root).filePath(rel);
    return QFileInfo(dir).isDir() ? dir : QString();
}

QString GetResourceFile(const QString& FileName)
{
    const QString sys = GetResourceSubDir(QStringLiteral("System"));
    if (sys.isEmpty() || FileName.isEmpty())
        return QString();
    const QString file = QDir(sys).filePath(FileName);
    return QFileInfo(file).isFile() ? file : QString();
}
