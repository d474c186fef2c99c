#pragma once
// The section "main" of the settings file "CorvaneSettings.ini": the cutter port and id, the stored
// forces, speeds, blade offset and overcut of the three tools, the tool box switches, the start-up
// unit, the welcome page and the rulers. The file is the user's to edit: values out of range are
// clamped (upper bound first, then 0), never refused.
#include "cutting/CutSettings.h"
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

class TCutterList;
class TUserAvatarRec;

struct TMainSettings {
    QByteArray PortID;
    int32_t CutterID = 0; // 0 none, 1 Merixa, 2 Talvo
    TToolForceSpeeds DefToolForceSpeeds;
    // Without a settings file the cutter values start as an empty "main" section reads them. The
    // custom blade's offset is in cutter steps (1/40 mm).
    int32_t DefBladeOffsetSteps = TCutSettings::KDefaultBladeOffsetSteps;
    int32_t DefOC40 = 40; // overcut, 1/40 mm
    bool DefUseBC = true;
    bool DefUseFS = true; // the cutter's own force and speed
    int32_t DefBladeType = 0;
    // The start-up unit read from the file: only mm, cm and inches are taken.
    std::optional<int32_t> StartUnitType;
    bool ShowWelcomePage = true; // a first start greets a new user
    bool WantRulers = false;

    // The custom blade's offset in millimetres, and set from millimetres (the nearest step).
    double DefBladeOffsetMM() const { return TCutSettings::StepsToMM(DefBladeOffsetSteps); }
    void SetDefBladeOffsetMM(double MM) { DefBladeOffsetSteps = TCutSettings::MMToSteps(MM); }

    // Offset and overcut share the largest offset the blade entry takes.
    static constexpr int32_t KMaxForce = 160, KMaxSpeed = 13, KMaxOffset40 = TCutSettings::KMaxBladeOffsetSteps,
                             KMaxBladeType = 2;
};

// Reads "main" of File when it exists (false, nothing changed, when it does not). CurrentUnitType is
// the workspace's unit, the default of "GlobalUnitType". Afterwards an empty cutter list gets the
// default cutter of the stored kind and port, and CutterID and PortID follow the list's active cutter.
bool LoadMainSettings(const QString& File, TMainSettings& S, TCutterList& Cutters, int32_t CurrentUnitType);

// Writes "main" into File, keeping its other sections. Rulers is written only when given (the
// editing frame's box). Throws EWriteError when the file cannot be written.
void SaveMainSettings(const QString& File, const TMainSettings& S, int32_t CurrentUnitType, std::optional<bool> Rulers);

// The section "user": the signed-in user as the window last showed them. The texts come from web
// pages, so they are written without line breaks or control characters (a value cannot start a
// line or a section of its own).
struct TUserSection {
    bool signedIn = false;
    QString userName;
    QString svgicon; // the avatar picture's file
    QString usernameUnique;
};

// Reads "user" when the file exists and "signedIn" is true; nothing otherwise.
std::optional<TUserSection> LoadUserSection(const QString& File);
// Writes "signedIn" and, when signed in, the user's full name, picture file and unique name (else
// the three texts empty), keeping the other sections. Throws EWriteError when the file cannot be
// written.
void SaveUserSection(const QString& File, const TUserAvatarRec* User);

// The signed-in user's avatar picture on disk: AvatarsDir (created) / name ".svg", the name cut to
// [A-Za-z0-9_-]; fetched from the record's https address when missing (1 MiB at most). Empty for
// the built-in picture ("default" or no usable name) or when the picture cannot be had.
QString FetchAvatarPicture(const TUserAvatarRec& User, const QString& AvatarsDir);
