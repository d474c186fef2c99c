#pragma once
// The foundation headers the curve code builds on (geometry, numeric rules, matrix, job frame).
#include "foundation/base/FloatMath.h"
#include "foundation/geometry/Geometry2D.h"
#include "foundation/geometry/MatrixClass.h"
#include "foundation/geometry/PosVector.h"
