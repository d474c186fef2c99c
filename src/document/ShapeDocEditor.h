#pragma once
// The user's editing preferences ("KVRPreferences.ini", section "prefs"): the default mat, print
// margins, which drawing tools stay active, the custom dash pattern, the nudge distance and hints.
// Numbers are written and read with "." only, whatever the user's locale.
#include <QString>
#include <QStringList>
#include <memory>

class TPreferenceData {
public:
    TPreferenceData() { SetDefaults(); }

    bool UseTightMargins = false;
    bool DefUseMat = false; // the one field SetDefaults leaves alone
    QString DefMatSize;
    float DefPageWidth = 0; // mm
    float DefPageHeight = 0;
    bool KeepDrawShapes = false;
    bool KeepDrawCurves = false;
    bool KeepDrawZoom = false;
    bool KeepDrawKnife = false;
    bool KeepDrawErase = false;
    bool ShowHints = false;
    bool KeepDrawVBrush = false;
    float CustDashLen = 0; // mm
    float CustDashGap = 0;
    float DefNudge = 0;

    void SetDefaults();
    // False and no change for null; otherwise defaults, then every key of "prefs" that reads.
    bool LoadFromSL(const QStringList* SL);
    // False and no change for a missing file; a file that cannot be read resets to the defaults.
    bool LoadFromFile(const QString& AFilename);
    QStringList SaveToSL() const;
    // Written through a temporary file renamed into place; false on any failure.
    bool SaveToFile(const QString& AFilename) const;
};
