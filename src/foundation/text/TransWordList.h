#pragma once
// The word list of the current language: English source texts and their translations, read from
// the "Messages" section of a language file as pairs of "R=<source>" and "L=<translation>" lines.
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct TTransWord {
    QString RawVal; // the English source text (the key)
    QString LngVal; // its translation as stored, escapes not decoded
};

class TTransWordList {
public:
    TTransWordList() = default;
    ~TTransWordList() { ClearAll(); }
    TTransWordList(const TTransWordList&) = delete;
    TTransWordList& operator=(const TTransWordList&) = delete;

    static std::unique_ptr<TTransWord> NewWord(const QString& aRawVal, const QString& aLngVal);
    // Appends the word unless its source text is already there (then the word is dropped).
    void AddWord(std::unique_ptr<TTransWord> aTW);
    // The word whose source text equals sKey exactly; null for an empty key or none.
    const TTransWord* FindWord(const QString& sKey) const;
    const TTransWord* GetWordItem(int index) const;
    int GetWordCount() const { return int(FWordList.size()); }
    void ClearAll();
    // Adds the pairs of source and translation lines by the language file's reading rule.
    void LoadFromSL(const QStringList& SL);
    // For texts read as 8-bit characters from a UTF-8 file: re-reads the code units as Windows-1252
    // bytes decoded as UTF-8 (kept as is when that is not valid UTF-8), then decodes the escapes.
    static QString DecodeLngStr(const QString& s);

private:
    std::vector<std::unique_ptr<TTransWord>> FWordList;
    QHash<QString, int> FHashList;
};

// The word list of the current language; null while none is loaded.
TTransWordList* GetTransWordList();
void SetTransWordList(std::unique_ptr<TTransWordList> list);
