#pragma once
// Enumerations of the selection transform gizmo, and the cursor values its nodes carry.
#include <cstdint>

enum TRepoHandleStyle : uint8_t { rhNone, rhSimple, rhClassic, rhAI, rhAI2 };
// The part of the box a node belongs to; the last three are declared and not used.
enum TRepoSrcZone : uint8_t { rzTL, rzTR, rzBL, rzBR, rzL, rzT, rzR, rZB, rzCenter, rzSlideX, rzSlideY, rzMove };
// What dragging a node does; raOrigin and raSkew nodes are never created.
enum TRepoAction : uint8_t { raNone, raOrigin, raMove, raAngle, raSkew, raSize, raStretch };
enum TRepoMode : uint8_t { rmSize, rmRotate };
enum TRepoResult : uint8_t { rrNone, rrOriginChanged, rrMatrixChanged, rrCursorChanged };
// Set of TRepoResult: bit (1 << result).
using TRepoResults = uint8_t;
inline constexpr TRepoResults RepoResultSet(TRepoResult r) { return TRepoResults(1u << r); }
inline constexpr bool RepoResultIn(TRepoResults s, TRepoResult r) { return (s & RepoResultSet(r)) != 0; }

// Cursor values: the platform's standard cursors are negative, registered custom cursors positive.
using TCursor = int32_t;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;
