/*
 * Keeps a list of recently opened design files in memory and mirrors it in a text file of tagged
 * key=value blocks. Loading goes from the file's bytes through text and line blocks to
 * TMruItem::LoadFromSL, then sorts by date; saving drops missing files, trims, and writes the
 * blocks back. The list owns one counted share of each entry, so code that takes an entry out must
 * either release that share or put it back. Changes to the list raise FRevision, which a caller
 * can compare with an earlier value.
 */
#include "controls/menu/RecentFileUtils.h"

#include "foundation/text/NumberFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include "platform/SaveFile.h"
#include <QStringDecoder>
#include <algorithm>
#include <cmath>

namespace {

// The value of the first "key=value" line, keys compared without letter case.
bool ValueOf(const QStringList& SL, const QString& key, QString& value)
{
    for (const QString& line : SL) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The key is not trimmed, and a line starting with "=" is skipped. Only the first "="
        // splits, so "JobFilename=D:/a=b.dxf" yields "D:/a=b.dxf". On no match, value keeps what
        // it held before.
        if (eq > 0 && line.left(eq).compare(key, Qt::CaseInsensitive) == 0) {
            value = line.mid(eq + 1);
            return true;
        }
    }
    return false;
}

// Day numbers count wall-clock time: both ends are read as UTC so that no zone offset or summer
// time enters the difference.
const QDateTime& DayZero()
{
    // Day 0 is 1899-12-30 at midnight, so noon on 1900-01-01 is 2.5.
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return zero;
}

// Is path inside folder (both resolved, links followed)?
bool InsideFolder(const QString& path, const QString& folder)
{
    const QString f = QFileInfo(folder).canonicalFilePath();
    const QString p = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so a missing file or folder
    // counts as outside.
    if (f.isEmpty() || p.isEmpty())
        return false;
    // The added slash keeps a sibling such as "thumbs2/a.png" from passing as part of "thumbs".
    return p.startsWith(f + QLatin1Char('/'));
}

} // namespace

// --- TMruItem ------------------------------------------------------------------------------------------

bool TMruItem::LoadFromSL(const QStringList& SL)
{
    QString v;
    if (!ValueOf(SL, QStringLiteral("JobFilename"), v) || v.isEmpty())
        return false;
    JobFilename = v;
    if (ValueOf(SL, QStringLiteral("FileDate"), v)) {
        double d = 0;
        // NaN must not get in: it compares false with everything and would break the ordering
        // SortList relies on.
        if (TryStrToFloatProgram(v.trimmed(), d) && std::isfinite(d))
            FileDate = d;
    }
    if (ValueOf(SL, QStringLiteral("JobName"), v))
        JobName = v;
    if (ValueOf(SL, QStringLiteral("PrevFilename"), v))
        PrevFilename = v;
    return true;
}

void TMruItem::SaveToSL(QStringList& DestSL) const
{
    DestSL << QStringLiteral("JobFilename=") + JobFilename;
    // Zero is the field's default, so leaving it out reads back the same.
    if (FileDate != 0)
        DestSL << QStringLiteral("FileDate=") + FloatToStrProgram(FileDate);
    if (!JobName.isEmpty())
        DestSL << QStringLiteral("JobName=") + JobName;
    if (!PrevFilename.isEmpty())
        DestSL << QStringLiteral("PrevFilename=") + PrevFilename;
}

bool TMruItem::ValidateFile(bool UpdateFileDate)
{
    const QFileInfo fi(JobFilename);
    // A folder of that name does not count as the file. JobFileExists is only as fresh as the last
    // call.
    JobFileExists = !JobFilename.isEmpty() && fi.exists() && fi.isFile();
    if (JobFileExists && UpdateFileDate)
        FileDate = TMruList::DateTimeToDays(fi.lastModified());
    return JobFileExists;
}

void TMruItem::DeletePreview(const QString& ThumbsDir) const
{
    if (PrevFilename.isEmpty() || !QFileInfo(PrevFilename).isFile())
        return;
    // PrevFilename may come straight from the list file, so its location is checked before
    // anything is removed.
    if (InsideFolder(PrevFilename, ThumbsDir))
        QFile::remove(PrevFilename);
}

// Builds a path only and touches no disk: "D:/jobs/a.dxf" with "C:/thumbs" gives
// "C:/thumbs/a.dxf", the extension included.
QString TMruItem::GetPrevNameFromJobName(const QString& AFilename, const QString& ADestDir)
{
    if (AFilename.isEmpty() || ADestDir.isEmpty())
        return {};
    QString dir = ADestDir;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + QFileInfo(AFilename).fileName();
}

// --- TMruList ------------------------------------------------------------------------------------------

TMruList::TMruList(const QString& ACacheDir) : FCacheDir(ACacheDir)
{
    // Without a folder the list lives in memory only: FMruFilename stays empty, ReloadList finds
    // nothing, SaveList reports success, and the empty ThumbsDir stops previews from being
    // deleted.
    if (FCacheDir.isEmpty())
        return;
    if (!FCacheDir.endsWith(QLatin1Char('/')))
        FCacheDir += QLatin1Char('/');
    if (QDir().mkpath(FCacheDir))
        FMruFilename = FCacheDir + QStringLiteral("RecentFiles.txt");
}

TMruList::~TMruList() { ClearList(); }

QString TMruList::ThumbsDir() const { return FCacheDir.isEmpty() ? QString() : FCacheDir + QStringLiteral("thumbs"); }

double TMruList::DateTimeToDays(const QDateTime& t)
{
    // The local clock reading is relabelled as UTC, not converted, so 18:00 ends in .75 in any
    // zone.
    return double(DayZero().msecsTo(QDateTime(t.date(), t.time(), Qt::UTC))) / 86400000.0;
}

QDateTime TMruList::DaysToDateTime(double d)
{
    // Rounding to whole milliseconds absorbs the floating-point error of the day fraction; the
    // next line gives the same clock reading back as local time.
    const QDateTime wall = DayZero().addMSecs(qint64(std::llround(d * 86400000.0)));
    return QDateTime(wall.date(), wall.time());
}

TMruItem* TMruList::GetItem(int32_t index) const
{
    if (index < 0 || index >= FList.Count())
        return nullptr;
    return FList.ItemAs<TMruItem>(index);
}

// Exact, case-sensitive search from the front. index becomes -1 when nothing matches, so the
// caller's old value is lost either way.
TMruItem* TMruList::FindMruItem(const QString& aJobFilename, int32_t& index) const
{
    for (int32_t i = 0; i < FList.Count(); ++i)
        if (GetItem(i)->JobFilename == aJobFilename) {
            index = i;
            return GetItem(i);
        }
    index = -1;
    return nullptr;
}

// index must be valid. The entry may be destroyed here if the list held its last share, so
// pointers from GetItem or FindMruItem must not be used afterwards.
void TMruList::ReleaseAt(int32_t index)
{
    ++FRevision;
    FList.Extract(index)->Release();
}

void TMruList::AddMru(TMruItem* aMruItem, bool DeleteOldPreview)
{
    if (!aMruItem)
        return;
    // A replacement raises the revision twice, here and in ReleaseAt, so compare revisions for
    // being different, not for a step of one.
    ++FRevision;
    int32_t index = -1;
    if (TMruItem* old = FindMruItem(aMruItem->JobFilename, index)) {
        // When both entries name the same picture it must stay, because the new entry still shows
        // it.
        if (DeleteOldPreview && old->PrevFilename != aMruItem->PrevFilename)
            old->DeletePreview(ThumbsDir());
        ReleaseAt(index);
        FList.Insert(index, aMruItem);
        return;
    }
    // A new entry goes to the front whatever its FileDate; the date counts only at the next
    // SortList.
    FList.Insert(0, aMruItem);
}

void TMruList::UpdateMruDate(const QString& AFilename)
{
    int32_t index = -1;
    if (TMruItem* item = FindMruItem(AFilename, index)) {
        ++FRevision;
        // This is the time of use, not the file's own modification time. Moving the entry to the
        // front keeps newest first without a sort.
        item->FileDate = DateTimeToDays(QDateTime::currentDateTime());
        FList.Move(index, 0);
    }
}

void TMruList::RemoveMru(const QString& AFilename)
{
    int32_t index = -1;
    if (TMruItem* item = FindMruItem(AFilename, index)) {
        // The preview goes first, since the item may no longer exist after ReleaseAt.
        item->DeletePreview(ThumbsDir());
        ReleaseAt(index);
    }
}

void TMruList::ClearList()
{
    ++FRevision;
    FList.FreeRefs();
}

void TMruList::LoadRecentFileList()
{
    try {
        ClearList();
        ReloadList(true);
        SortList();
    } catch (...) {
    }
}

bool TMruList::SaveRecentFileList()
{
    try {
        // Missing files go before the trim, so they do not take places from entries that still
        // exist.
        RemoveNonExistantFiles();
        TrimList(100);
        return SaveList();
    } catch (...) {
        return false;
    }
}

void TMruList::ReloadList(bool Validate)
{
    ClearList();
    if (FMruFilename.isEmpty() || !QFileInfo::exists(FMruFilename))
        return;
    QFile f(FMruFilename);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    QString text;
    {
        // A byte-order mark decides the encoding; without one UTF-8 is tried, and bytes that are
        // not valid in it are read again in the system's local encoding.
        auto enc = QStringConverter::encodingForData(bytes);
        QStringDecoder dec(enc.value_or(QStringConverter::Utf8));
        text = dec(bytes);
        if (dec.hasError())
            text = QString::fromLocal8Bit(bytes);
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Pairs are replaced first, so the next line meets only lone carriage returns.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList block;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.isEmpty())
            continue;
        if (line == QStringLiteral("<MRU_Item>")) {
            // A start tag discards whatever was collected, so a block cut off before its end tag
            // is lost without spoiling the next one.
            block.clear();
        } else if (line == QStringLiteral("</MRU_Item>")) {
            if (!block.isEmpty()) {
                auto item = MakeRef<TMruItem>();
                if (item->LoadFromSL(block)) {
                    // With Validate, an entry whose file is gone is not added and its preview is
                    // deleted. Its block stays in the list file until the next save.
                    if (Validate && !item->ValidateFile(false))
                        item->DeletePreview(ThumbsDir());
                    else {
                        ++FRevision;
                        // Detach hands the share to the list; a rejected item is freed when the
                        // reference goes out of scope.
                        FList.Add(item.Detach());
                    }
                }
            }
            block.clear();
        } else {
            block << line;
        }
    }
}

bool TMruList::SaveList()
{
    if (FMruFilename.isEmpty())
        return true;
    QStringList sl;
    for (int32_t i = 0; i < Count(); ++i) {
        sl << QStringLiteral("<MRU_Item>");
        GetItem(i)->SaveToSL(sl);
        sl << QStringLiteral("</MRU_Item>");
    }
    // QSaveFile writes to a temporary file, so the previous list survives until the commit, and
    // also after a failed or short write.
    QSaveFile f(FMruFilename);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray out("\xEF\xBB\xBF");
    for (const QString& l : sl)
        out += (l + QStringLiteral("\r\n")).toUtf8();
    if (f.write(out) != out.size()) {
        f.cancelWriting();
        return false;
    }
    return CommitSaveFile(f);
}

void TMruList::SortList()
{
    if (Count() < 2)
        return;
    ++FRevision;
    std::vector<TReleaseObj*> items;
    // The shares move into the vector and back uncounted, so each entry must be added again
    // exactly once.
    while (FList.Count() > 0)
        items.push_back(FList.Extract(0));
    // Larger day numbers come first; the stable sort keeps entries with equal dates in their
    // present order.
    std::stable_sort(items.begin(), items.end(), [](TReleaseObj* a, TReleaseObj* b) {
        return static_cast<TMruItem*>(a)->FileDate > static_cast<TMruItem*>(b)->FileDate;
    });
    for (TReleaseObj* it : items)
        FList.Add(it);
}

void TMruList::TrimList(int32_t AMaxItemCount)
{
    if (Count() < AMaxItemCount)
        return;
    // Entries are cut from the end, the oldest in a sorted list. The floor of 0 matters for limits
    // of 0 or less: without it the loop would go on past an empty list and use the null from
    // GetItem(-1).
    while (Count() > std::max(0, AMaxItemCount - 1)) {
        GetItem(Count() - 1)->DeletePreview(ThumbsDir());
        ReleaseAt(Count() - 1);
    }
}

void TMruList::RemoveNonExistantFiles()
{
    // Walking backwards means a removal shifts only entries already checked.
    for (int32_t i = Count() - 1; i >= 0; --i) {
        TMruItem* item = GetItem(i);
        if (!item->ValidateFile(false)) {
            item->DeletePreview(ThumbsDir());
            ReleaseAt(i);
        }
    }
}
