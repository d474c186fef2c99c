#pragma once
// The settings a cut job goes out with: the blade (choice, offset, overcut) and the force and speed
// of the three tools, as the tool box hands them to the cut maker (TKestoCutMaker::Apply). Lengths
// are millimetres; a force or speed of 0 leaves the cut maker's own (the cutter's setting). Beside
// it the numbers about the blade and the cutter's step, the unit the settings file keeps the offset in.
#include <QString>
#include <cstdint>

// The cut panel's blade choice: its numbers are the rows of the tool box's blade list and the
// settings' "BladeType".
enum class TBladeChoice : int32_t {
    StandardBlade = 0, // the house blade, its fixed offset
    Pen = 1,           // a drawing pen: no offset, no overcut
    CustomBlade = 2,   // the offset the user typed
};

// The force and speed the tool box keeps for each of the three tools, and whether each is sent: what
// the settings file stores ("Force", "Speed", "Force1", "Speed1", "Force2", "Speed2", "UsrUseForce",
// "UserUseSpeed"). A cut job takes them through TCutSettings (0 for a value not sent).
struct TToolForceSpeeds {
    int32_t Force = 0, Speed = 0;   // the cutting tool
    int32_t Force1 = 0, Speed1 = 0; // fold / crease
    int32_t Force2 = 0, Speed2 = 0; // full cut (perf)
    bool UseForce = false, UseSpeed = false;
    bool operator==(const TToolForceSpeeds&) const = default;
};

struct TCutSettings {
    // The cutter's step: 1/40 mm. The settings file keeps the blade offset in steps.
    static constexpr int32_t KStepsPerMM = 40;
    // The offset the custom-offset entry and a new cut maker start with; the settings' default.
    static constexpr int32_t KDefaultBladeOffsetSteps = 10;
    static constexpr float KDefaultBladeOffsetMM = float(KDefaultBladeOffsetSteps) / KStepsPerMM; // 0.25
    // The largest offset the entry takes and the settings keep (2 mm).
    static constexpr int32_t KMaxBladeOffsetSteps = 80;
    // The house blade's offset.
    static constexpr float KStandardBladeOffsetMM = 0.225f;
    // The overcut of every blade (the pen has none); also a new cut maker's.
    static constexpr float KBladeOverCutMM = 2.0f;
    // The cut maker compensates (and overcuts) only an offset above this, one step; below it cuts
    // as with the pen. (The float nearest one step lies just above.)
    static constexpr double KMinBladeOffsetMM = 1.0 / KStepsPerMM; // 0.025
    // The send summaries name the tool a pen up to this offset, a blade above it.
    static constexpr float KPenSummaryOffsetMM = 0.01f;

    // No settings read: the pen, the cutter's own forces and speeds.
    TBladeChoice Blade = TBladeChoice::Pen;
    float BladeOffsetMM = 0;
    float OverCutMM = 0;
    int32_t Force = 0, Speed = 0;   // the cutting tool
    int32_t Force1 = 0, Speed1 = 0; // fold / crease
    int32_t Force2 = 0, Speed2 = 0; // full cut (perf)

    // Blade, offset and overcut for Choice: the standard blade's offset, none for the pen, the typed
    // CustomOffsetMM for the custom blade. A choice beyond the list cuts with the standard blade.
    void SetBlade(TBladeChoice Choice, double CustomOffsetMM);

    // The first line of the send and force-test summaries: "Tool = Blade" or "Tool = Pen".
    QString SummaryToolLine() const;
    // Appends "\r\n", Label and Value to Summary when Value > 0 (0 sends none).
    static void AddSummaryValue(QString& Summary, const char* Label, int32_t Value);
    // A summary as a question shows it: its labels and the tool's name in the current language
    // (the cut log keeps the English summary).
    static QString ShownSummary(const QString& Summary);

    // Millimetres of whole steps, and the nearest whole step of millimetres (halves away from 0).
    static constexpr double StepsToMM(int32_t Steps) { return Steps / double(KStepsPerMM); }
    static int32_t MMToSteps(double MM);
};
