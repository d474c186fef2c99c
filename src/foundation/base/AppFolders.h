#pragma once
// Per-user application folders, the settings INI file of that layout, the program-file test and
// the version of the running program.
#include "platform/IniFile.h"
#include <QString>
#include <cstdint>

enum TAssetType { atResource, atUsrSetting, atData, atTemp };

// "resources", "settings", "appdata", "tmp"; "other" for any other value.
QString AssetFolderName(TAssetType kind);

// The user's local (non-roaming) application-data folder: $XDG_DATA_HOME (~/.local/share).
QString GetLocalAppDataFolder();
// The user's roaming application-data folder: $XDG_CONFIG_HOME (~/.config).
QString GetRoamingAppDataFolder();

// Roaming folder / appName / kind's folder / fileSet / fileName (empty parts left out). Creates nothing.
QString GetAssetFilePath(const QString& appName, const QString& fileSet, TAssetType kind, const QString& fileName);

// A settings INI file in the settings folder of appName. UTF-8; floats are written "0.00" with a
// decimal point and read with either separator. Changes reach the file only through UpdateFile.
class TAppMemIniFile : public TMemIniFile {
public:
    // Throws Exception "Error Cannot create file folder <file>" when the folder cannot be made.
    TAppMemIniFile(const QString& appName, const QString& fileSet, const QString& AssetName);
    const QString& getFileName() const { return FFilename; }
    void WriteFloat(const QString& Section, const QString& Name, double Value) override;

private:
    QString FFilename;
};

// True when the file starts with "MZ"; false when shorter, different or unreadable.
bool IsExeFile(const QString& AFileName);

// Splits a four-part file version "major.minor.release.build" (a three-part text counts as
// major.minor.build). Text is "major.minor.build". False, outputs unchanged, on anything else.
bool ParseFileVersion(const QString& version, int32_t& Major, int32_t& Minor, int32_t& Build, QString& Text);
// The version of the running program (QCoreApplication::applicationVersion, set by start-up from
// the build's version).
bool GetAppVersionNumbers(int32_t& Major, int32_t& Minor, int32_t& Build, QString& Text);
// The version text, or "Undefined Version".
QString GetAppVersionStr();
