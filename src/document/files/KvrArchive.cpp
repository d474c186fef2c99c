/*
 * Builds and reads ZIP archives through libzip. Building runs through BuildInMemory, which opens
 * an empty archive, lets a callback add entries and then reads the finished bytes back; AddEntry
 * has data deflated, while CopyEntry carries over bytes that are deflated already. Reading runs
 * through ReadBody, which finds one entry and inflates it under a size cap. libzip refers to the
 * callers' buffers instead of copying them and does its writing in zip_close, so inputs must stay
 * alive and unchanged until then.
 */
#include "document/files/KvrArchive.h"

#include <QFile>
#include <algorithm>
#include <ctime>
#include <zip.h>

namespace {

bool AddEntry(zip_t* za, const char* name, const QByteArray& data)
{
    // The last argument 0 leaves ownership of the bytes with the caller. They are read only when
    // the archive is closed, so data must outlive zip_close.
    zip_source_t* src = zip_source_buffer(za, data.constData(), zip_uint64_t(data.size()), 0);
    if (!src)
        return false;
    const zip_int64_t idx = zip_file_add(za, name, src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    // A successful add hands src to the archive; after a failed one it is still ours to free.
    if (idx < 0) {
        zip_source_free(src);
        return false;
    }
    // zlib's default level (6): libzip takes 0 for its own default, the slowest level 9, which spends
    // several times as long for a file about 2 % smaller.
    return zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 6) == 0 &&
           zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_DOS, 0) == 0;
}

// The entry called name, or the first entry when name is null (its name into FirstName).
TKvrReadStatus ReadBody(zip_source_t* src, QByteArray& Body, int64_t MaxSize, const char* name,
                        QString* FirstName = nullptr)
{
    // Emptied first and filled only after the last check, so any status but Ok leaves Body empty.
    Body.clear();
    zip_error_t err;
    zip_error_init(&err);
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
    zip_error_fini(&err);
    if (!za) {
        // A failed open does not take src over, so it is freed here; after a successful one
        // zip_discard releases it.
        zip_source_free(src);
        return TKvrReadStatus::NotZip;
    }
    // Stands for the paths below that set no other status: an entry larger than MaxSize, one that
    // cannot be opened, or one whose data fails a check.
    TKvrReadStatus result = TKvrReadStatus::BadBody;
    // An absent name and an archive without entries both give a negative index, which becomes
    // NoBody.
    const zip_int64_t idx = name ? zip_name_locate(za, name, 0) : (zip_get_num_entries(za, 0) > 0 ? 0 : -1);
    if (!name && idx == 0 && FirstName) {
        // With this flag libzip converts an older name encoding to UTF-8, which is what fromUtf8
        // expects.
        const char* n = zip_get_name(za, 0, ZIP_FL_ENC_GUESS);
        *FirstName = n ? QString::fromUtf8(n) : QString();
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (idx < 0) {
        result = TKvrReadStatus::NoBody;
    } else if (zip_stat_index(za, zip_uint64_t(idx), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        result = TKvrReadStatus::LookupError;
    } else if (st.size <= zip_uint64_t(MaxSize)) {
        if (zip_file_t* f = zip_fopen_index(za, zip_uint64_t(idx), 0)) {
            // The declared size is outside input: the buffer grows with what inflates, never past
            // the declared size (which is within the cap).
            constexpr qsizetype Chunk = 1 << 16;
            const zip_int64_t want = zip_int64_t(st.size);
            QByteArray data;
            zip_int64_t got = 0;
            bool ok = true;
            // A declared size of 0 skips the loop; the extra read further down must still report
            // the end, and Body is then empty with Ok.
            while (got < want) {
                // A step is 64 KiB or as much as has been read so far, whichever is larger, cut to
                // what remains. An entry of 200000 bytes takes 65536, 65536 and 68928 when the
                // reads come back full.
                const qsizetype step = qsizetype(std::min<zip_int64_t>(want - got, std::max<zip_int64_t>(Chunk, got)));
                data.resize(qsizetype(got) + step);
                const zip_int64_t n = zip_fread(f, data.data() + got, zip_uint64_t(step));
                // 0 means the data ended before the declared size and a negative value means a
                // read error; both make the entry bad.
                if (n <= 0) {
                    ok = false;
                    break;
                }
                got += n;
            }
            data.resize(qsizetype(got));
            // One more read must report the end: more data than declared, or a bad checksum, fails.
            char extra = 0;
            if (ok && zip_fread(f, &extra, 1) != 0)
                ok = false;
            if (zip_fclose(f) != 0)
                ok = false;
            if (ok) {
                Body = std::move(data);
                result = TKvrReadStatus::Ok;
            }
        }
    }
    zip_discard(za);
    return result;
}

} // namespace

namespace {

// A new archive in memory: Fill adds the entries, then the archive's bytes go into Archive.
template <class TFill>
bool BuildInMemory(QByteArray& Archive, TFill&& Fill)
{
    // Emptied before Fill runs, so Archive must not be the same object as a buffer that Fill
    // reads.
    Archive.clear();
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* mem = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_error_fini(&err);
    if (!mem)
        return false;
    // zip_close and zip_discard give up the archive's reference to mem. This extra one keeps the
    // written bytes readable afterwards.
    zip_source_keep(mem);
    zip_error_init(&err);
    // ZIP_TRUNCATE starts a new archive instead of trying to parse the empty buffer as an existing
    // one.
    zip_t* za = zip_open_from_source(mem, ZIP_TRUNCATE, &err);
    zip_error_fini(&err);
    bool ok = za != nullptr;
    if (ok)
        ok = Fill(za);
    if (za) {
        // zip_close does the real work: it deflates or copies the entries and writes them into
        // mem. After a failed Fill nothing is written.
        if (ok)
            ok = zip_close(za) == 0;
        else
            zip_discard(za);
    }
    if (ok && zip_source_open(mem) == 0) {
        zip_int64_t n;
        char buf[65536];
        while ((n = zip_source_read(mem, buf, sizeof buf)) > 0)
            Archive.append(buf, qsizetype(n));
        // The loop stops on 0 at the end of the data or on a negative value for an error; only the
        // first counts as success.
        ok = n == 0;
        zip_source_close(mem);
    } else {
        ok = false;
    }
    zip_source_free(mem);
    // Drops a partly read result, so false comes with an empty Archive.
    if (!ok)
        Archive.clear();
    return ok;
}

} // namespace

bool BuildKvrArchive(const QByteArray& Body, const QByteArray& Preview, QByteArray& Archive)
{
    return BuildInMemory(Archive, [&](zip_t* za) {
        return AddEntry(za, "CDOC", Body) && (Preview.isEmpty() || AddEntry(za, "PREVIEW", Preview));
    });
}

bool BuildKvrBodyArchive(const QByteArray& Body, QByteArray& BodyArchive)
{
    return BuildInMemory(BodyArchive, [&](zip_t* za) { return AddEntry(za, "CDOC", Body); });
}

namespace {

// An archive in memory of one deflated entry called Name, open for reading; null when it is not.
zip_t* OpenOneEntryArchive(const QByteArray& Archive, const char* Name)
{
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(Archive.constData(), zip_uint64_t(Archive.size()), 0, &err);
    zip_error_fini(&err);
    if (!src)
        return nullptr;
    zip_error_init(&err);
    // ZIP_CHECKCONS adds libzip's consistency checks on the archive's structure, and one that
    // fails them is not opened. The opened archive reads from Archive's memory, which must outlive
    // it.
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err);
    zip_error_fini(&err);
    if (!za) {
        zip_source_free(src);
        return nullptr;
    }
    const zip_int64_t idx = zip_name_locate(za, Name, 0);
    zip_stat_t st;
    zip_stat_init(&st);
    // CopyEntry takes entry 0 without looking at its name or method, so both are settled here:
    // Name must be the one entry, and it must be deflated.
    if (idx == 0 && zip_get_num_entries(za, 0) == 1 && zip_stat_index(za, 0, 0, &st) == 0 &&
        (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE)
        return za;
    zip_discard(za);
    return nullptr;
}

// The one entry of From, its deflated bytes as they are, added to za as Name; with Now, the entry
// carries the time it is added, as a new one would.
bool CopyEntry(zip_t* za, zip_t* From, const char* Name, bool Now)
{
    // ZIP_FL_COMPRESSED passes the deflated bytes through, and 0 with -1 selects the entire entry.
    // They are read from From when za is closed, so From must stay open until then.
    zip_source_t* entry = zip_source_zip(za, From, 0, ZIP_FL_COMPRESSED, 0, -1);
    if (!entry)
        return false;
    const zip_int64_t i = zip_file_add(za, Name, entry, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (i < 0) {
        zip_source_free(entry);
        return false;
    }
    // The same attributes as AddEntry sets, so a copied entry does not differ from a new one in
    // them.
    return zip_file_set_external_attributes(za, zip_uint64_t(i), 0, ZIP_OPSYS_DOS, 0) == 0 &&
           (!Now || zip_file_set_mtime(za, zip_uint64_t(i), time(nullptr), 0) == 0);
}

} // namespace

bool JoinKvrArchive(const QByteArray& BodyArchive, const QByteArray& Preview, QByteArray& Archive)
{
    Archive.clear();
    zip_t* body = OpenOneEntryArchive(BodyArchive, "CDOC");
    if (!body)
        return false;
    // The body's deflated bytes are copied as they are; the body archive stays open until the
    // joined one is written.
    const bool ok = BuildInMemory(Archive, [&](zip_t* za) {
        return CopyEntry(za, body, "CDOC", false) && (Preview.isEmpty() || AddEntry(za, "PREVIEW", Preview));
    });
    zip_discard(body);
    return ok;
}

bool BuildKvrPreviewArchive(const QByteArray& Preview, QByteArray& PreviewArchive)
{
    // The empty array is what JoinKvrArchives takes as no preview; building would instead give an
    // archive with an empty entry.
    if (Preview.isEmpty()) {
        PreviewArchive.clear();
        return true;
    }
    return BuildInMemory(PreviewArchive, [&](zip_t* za) { return AddEntry(za, "PREVIEW", Preview); });
}

bool JoinKvrArchives(const QByteArray& BodyArchive, const QByteArray& PreviewArchive, QByteArray& Archive)
{
    Archive.clear();
    zip_t* body = OpenOneEntryArchive(BodyArchive, "CDOC");
    if (!body)
        return false;
    zip_t* preview = nullptr;
    // A preview archive that is given but cannot be used fails the join instead of being left out
    // silently.
    if (!PreviewArchive.isEmpty() && !(preview = OpenOneEntryArchive(PreviewArchive, "PREVIEW"))) {
        zip_discard(body);
        return false;
    }
    const bool ok = BuildInMemory(Archive, [&](zip_t* za) {
        return CopyEntry(za, body, "CDOC", false) && (!preview || CopyEntry(za, preview, "PREVIEW", true));
    });
    if (preview)
        zip_discard(preview);
    zip_discard(body);
    return ok;
}

TKvrReadStatus ReadKvrBody(const QByteArray& Archive, QByteArray& Body, int64_t MaxSize)
{
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(Archive.constData(), zip_uint64_t(Archive.size()), 0, &err);
    zip_error_fini(&err);
    if (!src)
        return TKvrReadStatus::NotZip;
    return ReadBody(src, Body, MaxSize, "CDOC");
}

TKvrReadStatus ReadKvrBodyFromFile(const QString& AFilename, QByteArray& Body, int64_t MaxSize)
{
    zip_error_t err;
    zip_error_init(&err);
    // Held in a local because constData points into it while the source is created.
    const QByteArray name = QFile::encodeName(AFilename);
    zip_source_t* src = zip_source_file_create(name.constData(), 0, -1, &err);
    zip_error_fini(&err);
    if (!src)
        return TKvrReadStatus::NotZip;
    return ReadBody(src, Body, MaxSize, "CDOC");
}

// The status is dropped, so an entry that is present but empty looks the same as an absent one.
QByteArray ReadKvrEntry(const QByteArray& Archive, const char* Name, int64_t MaxSize)
{
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(Archive.constData(), zip_uint64_t(Archive.size()), 0, &err);
    zip_error_fini(&err);
    QByteArray out;
    if (src)
        ReadBody(src, out, MaxSize, Name);
    return out;
}

QByteArray ReadFirstZipEntry(const QByteArray& Archive, QString& Name, int64_t MaxSize)
{
    Name.clear();
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(Archive.constData(), zip_uint64_t(Archive.size()), 0, &err);
    zip_error_fini(&err);
    QByteArray out;
    // Only the content is cleared. Name stays set when the first entry was found but could not be
    // read, for example because it exceeds MaxSize.
    if (src && ReadBody(src, out, MaxSize, nullptr, &Name) != TKvrReadStatus::Ok)
        out.clear();
    return out;
}
