/*
 * Carries the main settings and the signed-in user between the ini file and memory, and finds or
 * downloads the user's picture. Each call opens the file afresh, so nothing is shared between
 * calls. Loading clamps the numbers and then lets the cutter list decide the final port and cutter
 * id; saving writes the values as they stand. Both save functions set only their own section's
 * keys and finish through UpdateSettingsFile, which logs when the old file was kept aside.
 */
#include "shell/services/ShellSettings.h"

#include "cutting/KestoCuttersClass.h"
#include "foundation/base/LogClass.h"
#include "platform/IniFile.h"
#include "shell/services/GetHttpUtils.h"
#include "shell/services/KestoAPIUtils.h"
#include "shell/services/KestoUserStateUtils.h"

#include <QDir>

#include <QFileInfo>
#include <algorithm>

namespace {
const QString KMain = QStringLiteral("main");
const QString KUser = QStringLiteral("user");

// The upper bound is applied first and 0 last, so the result is never negative. With hi at 160,
// 500 gives 160 and -5 gives 0.
int32_t Clamp0(int32_t v, int32_t hi) { return std::max(std::min(v, hi), 0); }

// A settings file whose text could not be decoded, or held lines in an older encoding, is kept
// aside by the update; the log names it.
void UpdateSettingsFile(TMemIniFile& ini)
{
    // Taken before the update, so that the message describes the file as it was found.
    const bool unreadable = ini.Unreadable();
    ini.UpdateFile();
    if (!ini.KeptAside().isEmpty())
        LogMsg((unreadable ? QStringLiteral("Settings file could not be read, kept as ")
                           : QStringLiteral("Settings file held lines in an older encoding, kept as ")) +
               ini.KeptAside() + QStringLiteral(" before writing ") + ini.FileName());
}
} // namespace

bool LoadMainSettings(const QString& File, TMainSettings& S, TCutterList& Cutters, int32_t CurrentUnitType)
{
    LogMsg(QStringLiteral("LoadSettings:\t") + File);
    if (File.isEmpty() || !QFileInfo(File).isFile())
        return false;
    const TMemIniFile ini(File);
    if (ini.Unreadable())
        LogMsg(QStringLiteral("Settings file cannot be read, defaults used where no value reads: ") + File);
    // A missing PortID keeps the one already in S, whereas the cutter keys below fall back to
    // fixed values whatever S held before.
    S.PortID = ini.ReadString(KMain, QStringLiteral("PortID"), QString::fromLatin1(S.PortID)).toLatin1();
    S.CutterID = ini.ReadInteger(KMain, QStringLiteral("CutterID"), 1);
    S.DefToolForceSpeeds.Force = Clamp0(ini.ReadInteger(KMain, QStringLiteral("Force"), 0), TMainSettings::KMaxForce);
    S.DefToolForceSpeeds.Speed = Clamp0(ini.ReadInteger(KMain, QStringLiteral("Speed"), 0), TMainSettings::KMaxSpeed);
    S.DefToolForceSpeeds.Force1 = Clamp0(ini.ReadInteger(KMain, QStringLiteral("Force1"), 0), TMainSettings::KMaxForce);
    S.DefToolForceSpeeds.Speed1 = Clamp0(ini.ReadInteger(KMain, QStringLiteral("Speed1"), 0), TMainSettings::KMaxSpeed);
    S.DefToolForceSpeeds.Force2 = Clamp0(ini.ReadInteger(KMain, QStringLiteral("Force2"), 0), TMainSettings::KMaxForce);
    S.DefToolForceSpeeds.Speed2 = Clamp0(ini.ReadInteger(KMain, QStringLiteral("Speed2"), 0), TMainSettings::KMaxSpeed);
    S.DefBladeOffsetSteps =
        Clamp0(ini.ReadInteger(KMain, QStringLiteral("BladeOS"), TCutSettings::KDefaultBladeOffsetSteps),
               TMainSettings::KMaxOffset40);
    // The default of 40 steps of 1/40 mm is an overcut of 1 mm.
    S.DefOC40 = Clamp0(ini.ReadInteger(KMain, QStringLiteral("Overcut"), 40), TMainSettings::KMaxOffset40);
    S.DefUseBC = ini.ReadBool(KMain, QStringLiteral("UseBC"), true);
    // The uneven spelling of "UsrUseForce" and "UserUseSpeed" has to match SaveMainSettings;
    // changing it would make existing files read as false.
    S.DefToolForceSpeeds.UseForce = ini.ReadBool(KMain, QStringLiteral("UsrUseForce"), false);
    S.DefToolForceSpeeds.UseSpeed = ini.ReadBool(KMain, QStringLiteral("UserUseSpeed"), false);
    S.DefUseFS = ini.ReadBool(KMain, QStringLiteral("UseFSOncutter"), true);
    S.DefBladeType = Clamp0(ini.ReadInteger(KMain, QStringLiteral("BladeType"), 0), TMainSettings::KMaxBladeType);
    const int32_t unit = ini.ReadInteger(KMain, QStringLiteral("GlobalUnitType"), CurrentUnitType);
    // Any other number, such as 2, leaves StartUnitType as it was. A missing key reads as
    // CurrentUnitType and goes through the same test.
    if (unit == 0 || unit == 1 || unit == 3)
        S.StartUnitType = unit;
    S.ShowWelcomePage = ini.ReadBool(KMain, QStringLiteral("ShowWelcomePage"), true);
    S.WantRulers = ini.ReadBool(KMain, QStringLiteral("Rulers"), false);
    LogMsg(QStringLiteral("DefForce=") + QString::number(S.DefToolForceSpeeds.Force));
    // Has to come after the id and port are read and before they are replaced below. Only id 2
    // asks for the second kind of cutter; every other id, 0 included, passes false.
    if (Cutters.Count() == 0)
        Cutters.AddDefaultCutterIfMissing(S.CutterID == 2, S.PortID);
    // From here the list is the authority: if it already held cutters, the id and port read from
    // the file are dropped in favour of its active cutter.
    S.CutterID = Cutters.GetCurrentCutterTypeID();
    S.PortID = Cutters.GetCurrentPortID();
    return true;
}

void SaveMainSettings(const QString& File, const TMainSettings& S, int32_t CurrentUnitType, std::optional<bool> Rulers)
{
    TMemIniFile ini(File);
    ini.WriteString(KMain, QStringLiteral("PortID"), QString::fromLatin1(S.PortID));
    // 0 stands for no cutter and is stored as 1, the same value a missing key reads as.
    ini.WriteInteger(KMain, QStringLiteral("CutterID"), S.CutterID <= 0 ? 1 : S.CutterID);
    ini.WriteInteger(KMain, QStringLiteral("Force"), S.DefToolForceSpeeds.Force);
    ini.WriteInteger(KMain, QStringLiteral("Speed"), S.DefToolForceSpeeds.Speed);
    ini.WriteInteger(KMain, QStringLiteral("Force1"), S.DefToolForceSpeeds.Force1);
    ini.WriteInteger(KMain, QStringLiteral("Speed1"), S.DefToolForceSpeeds.Speed1);
    ini.WriteInteger(KMain, QStringLiteral("Force2"), S.DefToolForceSpeeds.Force2);
    ini.WriteInteger(KMain, QStringLiteral("Speed2"), S.DefToolForceSpeeds.Speed2);
    ini.WriteInteger(KMain, QStringLiteral("BladeOS"), S.DefBladeOffsetSteps);
    ini.WriteInteger(KMain, QStringLiteral("Overcut"), S.DefOC40);
    ini.WriteBool(KMain, QStringLiteral("UseBC"), S.DefUseBC);
    ini.WriteBool(KMain, QStringLiteral("UsrUseForce"), S.DefToolForceSpeeds.UseForce);
    ini.WriteBool(KMain, QStringLiteral("UserUseSpeed"), S.DefToolForceSpeeds.UseSpeed);
    ini.WriteBool(KMain, QStringLiteral("UseFSOncutter"), S.DefUseFS);
    ini.WriteInteger(KMain, QStringLiteral("BladeType"), S.DefBladeType);
    // Stores the workspace's present unit, not S.StartUnitType, so the next start opens with the
    // unit last in use.
    ini.WriteInteger(KMain, QStringLiteral("GlobalUnitType"), CurrentUnitType);
    ini.WriteBool(KMain, QStringLiteral("ShowWelcomePage"), S.ShowWelcomePage);
    // Without a value the key is not touched, so a rulers setting already in the file survives the
    // save.
    if (Rulers)
        ini.WriteBool(KMain, QStringLiteral("Rulers"), *Rulers);
    UpdateSettingsFile(ini);
}

std::optional<TUserSection> LoadUserSection(const QString& File)
{
    if (File.isEmpty() || !QFileInfo(File).isFile())
        return std::nullopt;
    const TMemIniFile ini(File);
    // The other three keys are read only for a signed-in user, so leftover texts in a signed-out
    // section are ignored.
    if (!ini.ReadBool(KUser, QStringLiteral("signedIn"), false))
        return std::nullopt;
    TUserSection u;
    u.signedIn = true;
    u.userName = ini.ReadString(KUser, QStringLiteral("userName"));
    u.svgicon = ini.ReadString(KUser, QStringLiteral("svgicon"));
    u.usernameUnique = ini.ReadString(KUser, QStringLiteral("usernameUnique"));
    return u;
}

void SaveUserSection(const QString& File, const TUserAvatarRec* User)
{
    TMemIniFile ini(File);
    // A null User counts as signed out. The texts are then overwritten with empty ones rather than
    // skipped, so the previous user's name does not stay in the file.
    const bool signedIn = User && User->signedIn;
    ini.WriteBool(KUser, QStringLiteral("signedIn"), signedIn);
    ini.WriteString(KUser, QStringLiteral("userName"), signedIn ? CleanUserValue(User->FullName()) : QString());
    ini.WriteString(KUser, QStringLiteral("svgicon"), signedIn ? CleanUserValue(User->SVGLocalFilename) : QString());
    ini.WriteString(KUser, QStringLiteral("usernameUnique"),
                    signedIn ? CleanUserValue(User->usernameUnique) : QString());
    UpdateSettingsFile(ini);
}

QString FetchAvatarPicture(const TUserAvatarRec& User, const QString& AvatarsDir)
{
    if (User.avatar == QLatin1String("default"))
        return QString();
    // The name comes from a page, so it is filtered before it becomes part of a path: "../me"
    // leads to "me.svg" inside AvatarsDir.
    const QString name = SafeAvatarName(User.avatar);
    if (name.isEmpty() || AvatarsDir.isEmpty() || !QDir().mkpath(AvatarsDir))
        return QString();
    const QString file = QDir(AvatarsDir).filePath(name + QStringLiteral(".svg"));
    // A picture already on disk is returned before the address is looked at, so it is found
    // offline too and each name is downloaded only once.
    if (QFileInfo(file).isFile())
        return file;
    // The check for package addresses serves here as well: the picture address must be https with
    // a host.
    if (!IsSafePackageUrl(User.avatarUrl))
        return QString();
    THttpLimits limits;
    // 1,048,576 bytes. The address comes from a page, so the size of the answer must be bounded.
    limits.MaxBytes = 1024 * 1024;
    return DownloadURLToFile(User.avatarUrl.trimmed(), file, true, limits) ? file : QString();
}
