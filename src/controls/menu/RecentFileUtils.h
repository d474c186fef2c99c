#pragma once
// The recently used design files, newest first, each with a preview picture, stored in
// "RecentFiles.txt" (UTF-8 with a byte-order mark, one <MRU_Item> block per file). The list file
// is outside input: damaged blocks are dropped, and a preview is deleted only inside the list's
// own "thumbs" folder.
#include "foundation/base/ReleaseObjClass.h"
#include <QDateTime>
#include <QString>
#include <QStringList>

class TMruItem : public TRefObj {
public:
    QString JobFilename;
    double FileDate = 0; // day number (days since 1899-12-30)
    QString JobName;
    QString PrevFilename;
    bool JobFileExists = false;

    // False, and nothing more read, without a JobFilename; a date that does not read stays.
    bool LoadFromSL(const QStringList& SL);
    void SaveToSL(QStringList& DestSL) const;
    bool ValidateFile(bool UpdateFileDate);
    // Deletes the preview when it lies inside ThumbsDir (errors are ignored).
    void DeletePreview(const QString& ThumbsDir) const;
    static QString GetPrevNameFromJobName(const QString& AFilename, const QString& ADestDir);
};

class TMruList {
public:
    // Creates ACacheDir when given; MruFilename stays empty when that fails.
    explicit TMruList(const QString& ACacheDir);
    ~TMruList();
    TMruList(const TMruList&) = delete;
    TMruList& operator=(const TMruList&) = delete;

    const QString& CacheDir() const { return FCacheDir; }
    const QString& MruFilename() const { return FMruFilename; }
    // The folder previews are kept in; the only place a preview is ever deleted from.
    QString ThumbsDir() const;
    int32_t Count() const { return FList.Count(); }
    TMruItem* GetItem(int32_t index) const;
    TMruItem* FindMruItem(const QString& aJobFilename, int32_t& index) const;

    // Takes over the caller's share; an item of the same file is replaced in place.
    void AddMru(TMruItem* aMruItem, bool DeleteOldPreview);
    void UpdateMruDate(const QString& AFilename);
    void RemoveMru(const QString& AFilename);
    void ClearList();
    void LoadRecentFileList();
    // Drops the entries of missing files, keeps the newest 100 and writes the list; false when it
    // could not be written.
    bool SaveRecentFileList();
    void ReloadList(bool Validate);
    // False when the file could not be written (true without a file name).
    bool SaveList();
    void SortList();
    void TrimList(int32_t AMaxItemCount);
    void RemoveNonExistantFiles();

    // Goes up with every change of the list (entries, their order or dates).
    uint64_t Revision() const { return FRevision; }

    // Day numbers of the stored dates.
    static double DateTimeToDays(const QDateTime& t);
    static QDateTime DaysToDateTime(double d);

private:
    void ReleaseAt(int32_t index);

    TReleaseList FList;
    QString FCacheDir;
    QString FMruFilename;
    uint64_t FRevision = 0;
};
