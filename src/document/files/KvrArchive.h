#pragma once
// The ".kvr" design-file container: a ZIP archive whose entry "CDOC" holds the document body and
// whose optional entry "PREVIEW" holds a PNG preview, both deflated. Archives are built and read in
// memory only; the reader distrusts the archive (declared and inflated sizes are capped, nothing is
// extracted to disk, entry names are only compared).
#include <QByteArray>
#include <QString>
#include <cstdint>

// Largest "CDOC" body read (declared and inflated).
inline constexpr int64_t KvrMaxBodySize = int64_t(512) * 1024 * 1024;

// The archive bytes with "CDOC" and then "PREVIEW" (left out when empty); false when libzip fails.
bool BuildKvrArchive(const QByteArray& Body, const QByteArray& Preview, QByteArray& Archive);
// The same archive in two steps, so that the body's deflate (the slow part) can run on another
// thread while the preview is drawn: an archive of "CDOC" alone, then the archive joined from it
// (its deflated bytes copied as they are) and the preview. Joined, it has BuildKvrArchive's bytes.
bool BuildKvrBodyArchive(const QByteArray& Body, QByteArray& BodyArchive);
bool JoinKvrArchive(const QByteArray& BodyArchive, const QByteArray& Preview, QByteArray& Archive);
// The preview's own archive ("PREVIEW" alone, deflated), to be kept and joined to a body archive
// later without deflating it again; empty Preview gives an empty archive.
bool BuildKvrPreviewArchive(const QByteArray& Preview, QByteArray& PreviewArchive);
// The archive joined from a body archive and a preview archive (empty: no preview), both entries'
// deflated bytes copied as they are and the preview's time the join's: BuildKvrArchive's bytes.
bool JoinKvrArchives(const QByteArray& BodyArchive, const QByteArray& PreviewArchive, QByteArray& Archive);

enum class TKvrReadStatus {
    Ok,
    NotZip,      // not a readable ZIP archive
    NoBody,      // no entry "CDOC"
    LookupError, // looking the entry up failed
    BadBody,     // the entry is larger than the cap, truncated or damaged
};

// Reads "CDOC" of an archive in memory or in a file.
TKvrReadStatus ReadKvrBody(const QByteArray& Archive, QByteArray& Body, int64_t MaxSize = KvrMaxBodySize);
TKvrReadStatus ReadKvrBodyFromFile(const QString& AFilename, QByteArray& Body, int64_t MaxSize = KvrMaxBodySize);
// An entry by name (tests and the preview reader); empty when absent or unreadable.
QByteArray ReadKvrEntry(const QByteArray& Archive, const char* Name, int64_t MaxSize = KvrMaxBodySize);
// The first entry of any ZIP archive and its stored name (only to look at, never a path); empty
// when there is none or it cannot be read within MaxSize.
QByteArray ReadFirstZipEntry(const QByteArray& Archive, QString& Name, int64_t MaxSize);
