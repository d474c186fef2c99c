/*
 * Builds per-user paths from Qt's standard locations, prepares settings INI files there, and
 * parses version texts. The settings constructor gets its path from GetAssetFilePath and makes the
 * folder before handing the name to Rename. GetAppVersionStr goes through GetAppVersionNumbers to
 * ParseFileVersion and falls back to a fixed text when parsing fails.
 */
#include "foundation/base/AppFolders.h"
#include "platform/Exceptions.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString AssetFolderName(TAssetType kind)
{
    switch (kind) {
    case atResource: return QStringLiteral("resources");
    case atUsrSetting: return QStringLiteral("settings");
    case atData: return QStringLiteral("appdata");
    case atTemp: return QStringLiteral("tmp");
    }
    return QStringLiteral("other");
}

QString GetLocalAppDataFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }

QString GetRoamingAppDataFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

// The kind's folder and fileName are joined unconditionally: with empty appName and fileSet,
// atTemp and "a.txt" give the roaming folder plus /tmp/a.txt.
QString GetAssetFilePath(const QString& appName, const QString& fileSet, TAssetType kind, const QString& fileName)
{
    QString path = GetRoamingAppDataFolder();
    auto join = [&path](const QString& part) { path += QLatin1Char('/') + part; };
    if (!appName.isEmpty())
        join(appName);
    join(AssetFolderName(kind));
    if (!fileSet.isEmpty())
        join(fileSet);
    join(fileName);
    return QDir::cleanPath(path);
}

TAppMemIniFile::TAppMemIniFile(const QString& appName, const QString& fileSet, const QString& AssetName)
    : FFilename(GetAssetFilePath(appName, fileSet, atUsrSetting, AssetName))
{
    // mkpath also succeeds when the folder already exists, so only a real failure throws.
    if (!QDir().mkpath(QFileInfo(FFilename).absolutePath()))
        throw Exception(QStringLiteral("Error Cannot create file folder ") + FFilename);
    Rename(FFilename, true);
}

void TAppMemIniFile::WriteFloat(const QString& Section, const QString& Name, double Value)
{
    // Settings files are shared between locales: always a decimal point.
    WriteString(Section, Name, QString::number(Value, 'f', 2));
}

bool IsExeFile(const QString& AFileName)
{
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(2);
    // The size test comes first because a file shorter than two bytes gives a shorter array.
    return head.size() == 2 && head[0] == 'M' && head[1] == 'Z';
}

bool ParseFileVersion(const QString& version, int32_t& Major, int32_t& Minor, int32_t& Build, QString& Text)
{
    const QStringList parts = version.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 3 && parts.size() != 4)
        return false;
    // Parts are collected here first, so a bad later part leaves the caller's outputs untouched.
    uint32_t n[4] = {};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const uint v = parts[i].toUInt(&ok);
        // An empty part, as in "1..3", fails the conversion; 65535 is the largest part accepted.
        if (!ok || v > 0xFFFF)
            return false;
        n[i] = v;
    }
    Major = int32_t(n[0]);
    Minor = int32_t(n[1]);
    Build = int32_t(parts.size() == 4 ? n[3] : n[2]);
    Text = QStringLiteral("%1.%2.%3").arg(Major).arg(Minor).arg(Build);
    return true;
}

bool GetAppVersionNumbers(int32_t& Major, int32_t& Minor, int32_t& Build, QString& Text)
{
    return ParseFileVersion(QCoreApplication::applicationVersion(), Major, Minor, Build, Text);
}

QString GetAppVersionStr()
{
    // These stay unset when parsing fails, and are not read in that case.
    int32_t a, b, c;
    QString text;
    if (GetAppVersionNumbers(a, b, c, text))
        return text;
    return QStringLiteral("Undefined Version");
}
