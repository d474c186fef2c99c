#pragma once
// The foundation headers the curve code builds on (geometry, numeric rules, matrix, job frame).
#include "foundation/General_Utils.h"
#include "foundation/Geometry2D.h"
#include "foundation/MatrixClass.h"
#include "foundation/PosVector.h"
