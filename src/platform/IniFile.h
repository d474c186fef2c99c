#pragma once
// In-memory INI file: sections of name=value lines held in memory and written back only by
// UpdateFile. Keeps the order of sections and lines, repeated names and lines without "=", and
// gives back as written what is no setting (comments, blank lines inside a section, lines before
// the first section). Section and key names compare without regard to case. Text is read by its
// byte-order mark (without one: UTF-16 known by its zero bytes, else UTF-8, where a line that is no
// valid UTF-8 reads as Windows-1252) and written as UTF-8. A file whose text cannot be decoded, or
// that held such Windows-1252 lines, is copied aside by the first UpdateFile before it is replaced.
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

class TMemIniFile {
public:
    // Loads fileName when it exists; a missing file gives an empty INI.
    explicit TMemIniFile(const QString& fileName);
    TMemIniFile() = default;
    virtual ~TMemIniFile() = default;

    const QString& FileName() const { return FFileName; }
    void Rename(const QString& fileName, bool reload);

    QString ReadString(const QString& section, const QString& ident, const QString& def = QString()) const;
    void WriteString(const QString& section, const QString& ident, const QString& value);
    int32_t ReadInteger(const QString& section, const QString& ident, int32_t def = 0) const;
    void WriteInteger(const QString& section, const QString& ident, int32_t value);
    // "1"/"0"; any other number counts as true, a text that is no number gives def.
    bool ReadBool(const QString& section, const QString& ident, bool def = false) const;
    void WriteBool(const QString& section, const QString& ident, bool value);
    // Accepts "." or "," as the decimal separator, whatever the locale; def for a number that is
    // not finite.
    double ReadFloat(const QString& section, const QString& ident, double def = 0) const;
    // Writes with "." (shortest text that reads back the same value).
    virtual void WriteFloat(const QString& section, const QString& ident, double value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& ident) const;
    QStringList ReadSections() const;
    // The names of a section's lines in file order (repeated names repeated; a line without "="
    // is its own name).
    QStringList ReadSection(const QString& section) const;
    // The lines of a section as written ("name=value", or the bare line), in file order.
    QStringList ReadSectionValues(const QString& section) const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& ident);
    void Clear()
    {
        FPreamble.clear();
        FSections.clear();
        FIndex.clear();
    }

    // The whole INI as lines / replaces it from lines. The blank lines that end the lines before a
    // section are not kept: one blank line goes between sections.
    QStringList GetStrings() const;
    void SetStrings(const QStringList& lines);
    // Parses text that was already decoded.
    void SetText(const QString& text);
    // Writes the INI to FileName as UTF-8 (a temporary file renamed into place). When the loaded
    // file was Unreadable it is first copied to "<file>.unreadable", when it held LegacyLines to
    // "<file>.legacy" (or "-1", "-2"... when taken), named by KeptAside() afterwards. Throws
    // EWriteError when the file cannot be written, or the old one cannot be kept (then nothing is
    // written).
    void UpdateFile();
    // The loaded file held text that could not be decoded (a NUL, or a sequence its encoding does
    // not allow): what could be read is here, the rest only in the file.
    bool Unreadable() const { return FUnreadable; }
    // The loaded file held lines that are no UTF-8, read as Windows-1252: a guess, so the file as
    // written is kept aside by the first UpdateFile.
    bool LegacyLines() const { return FLegacyLines; }
    // Where the last UpdateFile kept the unreadable file; empty when it kept none.
    const QString& KeptAside() const { return FKeptAside; }

    // Decodes file bytes by their byte-order mark; without one UTF-16 is known by its zero bytes
    // (mostly ASCII text), else UTF-8 line by line, with Windows-1252 for a line that is no valid
    // UTF-8. *readable (when given) turns false for text that cannot be decoded: a NUL, or a
    // sequence the encoding does not allow; *legacy (when given) true when a line was read as
    // Windows-1252.
    static QString DecodeText(const QByteArray& bytes, bool* readable = nullptr, bool* legacy = nullptr);

private:
    struct TLine {
        QString Name; // the whole line as written for a kept line
        QString Value;
        bool HasValue = false;
        bool Kept = false; // a comment or blank line: never read, written back as it was
    };
    struct TSection {
        QString Name;
        std::vector<TLine> Lines;
    };
    const TSection* FindSection(const QString& section) const;
    TSection* FindSection(const QString& section);
    TSection& AddSection(const QString& section);
    static int IndexOfName(const TSection& s, const QString& ident);
    void LoadFromFile();
    void Reindex();

    QString FFileName;
    bool FUnreadable = false;
    bool FLegacyLines = false;
    QString FKeptAside;
    QStringList FPreamble; // the lines before the first section
    std::vector<TSection> FSections;
    // Case-folded section name -> index in FSections, so that files with many sections load in
    // linear time.
    QHash<QString, size_t> FIndex;
};
