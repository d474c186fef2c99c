#pragma once
// Translated texts: English texts in code between "(__" and "__)" are looked up in the current
// language's word list.
#include <QString>
#include <QStringList>

// Removes the first "(__" and then the first "__)" and translates the rest.
QString TransStr(const QString& S);
// The translation of key (escapes decoded), or the key itself (escapes decoded). A key may end in a
// context in braces that tells apart texts written alike, "Group{noun}" beside the command
// "Group"; without a translation it reads without the context.
QString TransLookup(const QString& key);
// "\NN" (two decimal digits) is the character NN, "\\" a backslash, "\n" CR LF, "\t" a tab; any
// other backslash stays.
QString DecodeEscapes(const QString& text);
// The names between "[" and "]" in S, in order; empty when S has none.
QStringList ExtractBracketNames(const QString& S);
// TransStr that fills the named placeholders "[name]" of the English key with Args by the name's
// position in the key, wherever the translation puts them.
QString TransStrSubst(const QString& S, const QStringList& Args);
