#pragma once
// The translator: the installed language files of a folder, the current language (its messages go
// to the global word list, its other sections stay here for forms and menus), menu captions,
// month names and long dates. Form translation (TranslateForm, TranslateFrame) is compiled into
// corvane_foundation_ui; code that calls it links that library.
#include "platform/IniFile.h"
#include <QDate>
#include <QHash>
#include <QSet>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>

class QTranslator;
class QWidget;

class TTransMan {
public:
    TTransMan();
    ~TTransMan();
    TTransMan(const TTransMan&) = delete;
    TTransMan& operator=(const TTransMan&) = delete;

    const QString& BaseDir() const { return FBaseDir; }
    void SetBaseDir(const QString& Value);
    // Lower-case codes of the ".lng" files of BaseDir, sorted.
    const QStringList& InstalledLanguages() const { return FInstalledLangs; }
    const QString& CurrentLang() const { return FCurrLangID; }
    void SetCurrentLang(const QString& v) { FCurrLangID = v; }

    void ReloadInstalledLanguages();
    bool IsLngInstalled(const QString& lngid) const;
    // The language file of an installed code; empty for any other text.
    QString GetLangFile(const QString& lngid) const;
    // Loads the language; false (keeping the current language) when the code is not installed or
    // its file cannot be read. Qt's own texts (standard buttons, file dialogs, context menus, key
    // names) follow where Qt's translations for the language are installed; English otherwise.
    bool SetCurrLang(const QString& lngid);
    // True while Qt's own texts are translated into the current language.
    bool HasQtTranslations() const;
    // Reads a language file; on failure nothing changes and the result is false.
    bool LoadTranslations(const QString& aTranslationsFilename);
    // Makes the words of these name=value lines the global word list (when there are any).
    static void BuildWordList(const QStringList& messages);
    // True while a language file is loaded.
    bool HasTranslations() const { return AppTranslations != nullptr; }
    const TMemIniFile* Translations() const { return AppTranslations.get(); }

    void TranslateForm(QWidget* aForm);
    // After a language switch and TranslateForm: what code put on a window in the language before
    // (TransStr texts of labels, buttons, group boxes, tabs, hints, placeholders and the title,
    // which no form entry names) reads in the current one. Texts an edit or list holds (what the
    // user typed or chose) stay.
    void RetranslateShownTexts(QWidget* aWindow) const;
    // The current language's text for a text the language before the last switch showed; empty
    // when the words it may stand for now read differently. A text that language showed for none
    // of its words is taken as English.
    QString ShownTextNow(const QString& ShownBefore) const;
    void TranslateFrame(QWidget* aFrame, const QString& OrigFrmName = QString());
    QString TranslateMenu(const QString& sMID) const;
    QString TranslateMonth12(int month) const;
    // "10 December, 2026"; empty for a null date.
    QString TranslateLongDate(const QDate& ADate) const;

    // Backslash n becomes CR LF, backslash t a tab; nothing else.
    static QString ReplaceLineEscapes(const QString& text);

private:
    QString FCurrLangID;
    QString FBaseDir;
    QStringList FInstalledLangs;
    QMap<QString, QString> FLangFiles; // code -> file name as found
    std::unique_ptr<TMemIniFile> AppTranslations;
    std::unique_ptr<QTranslator> FQtTranslator; // installed in the application while it holds one
    void LoadQtTranslations(const QString& lngid);
    // The texts the language before the last switch showed for its words, each with the English
    // words behind it, and the words it showed otherwise than in English.
    QHash<QString, QStringList> FShownBefore;
    QSet<QString> FTranslatedBefore;
};

// The program-wide translator.
TTransMan& TransMan();
