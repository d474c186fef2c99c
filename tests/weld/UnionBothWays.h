#pragma once
// The union of several shapes with one of the welder's process-wide switches on, then off (the
// fast way and its reference); the switch is set back as it was, whatever happens.
#include "weld/job/GeoWelder.h"
#include "curves/CompoundGeo.h"
#include "curves/GeoCurveClass.h"
#include <memory>
#include <utility>

namespace geotest {

inline std::pair<std::unique_ptr<TGeoCurve>, std::unique_ptr<TGeoCurve>> UnionBothWays(TCompoundGeo* geos, bool& Switch)
{
    struct TRestore {
        bool& Switch;
        const bool Saved;
        ~TRestore() { Switch = Saved; }
    } restore{Switch, Switch};
    std::pair<std::unique_ptr<TGeoCurve>, std::unique_ptr<TGeoCurve>> r;
    for (const bool on : {true, false}) {
        Switch = on;
        TGeoWelder w;
        (on ? r.first : r.second) = w.SimpleWeldGeos(geos, 0);
    }
    return r;
}

} // namespace geotest
