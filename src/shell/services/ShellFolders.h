#pragma once
// The application's folders: the per-user data folder (local application data, "Brimcote",
// "Corvane") with the settings, cutter list and preferences files, and the resources beside the
// program ("Resources", its "System" folder and sub-folders). Each answers an empty text when its
// folder or file is missing.
#include <QString>

QString GetAppDataDir(); // created when missing
QString GetCutterListFile();
QString GetSettingsFile();
QString GetPrefsFile();

QString GetResourceDir();
// A folder inside the resources; backslashes in the name count as folder separators.
QString GetResourceSubDir(const QString& SubDir);
// A file of the "System" resource folder.
QString GetResourceFile(const QString& FileName);

// Tests: the folder that stands for the program's own (empty: the program's folder).
void SetProgramDirOverride(const QString& Dir);
